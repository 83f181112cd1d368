#pragma once
// The blog bridge as the lab notebook holds it: one call that posts an entry
// with its title, address, comment, HTML and whether its pictures go along.
// CoQELWLW creates it: the bridge program qelwlw on the session bus (started
// by the bus), or, where that cannot be reached, the draft store
// (platform/blog) in the program's own process. Either keeps each post as a
// draft in the user's data folder.

#include "platform/base/hresult.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class IQELWLW
{
public:
    virtual ~IQELWLW() = default;
    // S_OK, or a failure result with its reason in error. The bridge on the
    // bus is waited for through the caller's pump (platform/base/eventpump.h),
    // and fails without one.
    virtual HRESULT BlogThisSnippet(const QString &Title, const QString &Url, const QString &Comment,
                                    const QString &SnippetContents, std::uint16_t PreserveImages,
                                    QString *error) = 0;
};

// The bridge object; throws when it cannot be created.
std::unique_ptr<IQELWLW> CoQELWLW();

// Replaces what CoQELWLW creates (tests); an empty creator restores the draft store.
using QELWLWCreator = std::function<std::unique_ptr<IQELWLW>()>;
void SetQELWLWCreator(QELWLWCreator creator);

// The bridge installed beside the program (programFolder/qelwlw) is made
// startable by the bus: its activation file in the user's data folder is
// written when missing or naming another program. Nothing without such a
// bridge; false with a reason when the file cannot be written.
bool RefreshQELWLWActivation(const QString &programFolder, QString *error = nullptr);
