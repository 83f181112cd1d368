#include "shell/qelwlw.h"

#include "platform/blog/draftstore.h"
#ifdef ORLIX_WITH_BUS
#include "platform/combus/busclient.h"
#include "platform/combus/busserver.h"
#endif

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

class TDraftStoreQELWLW : public IQELWLW
{
public:
    HRESULT BlogThisSnippet(const QString &Title, const QString &Url, const QString &Comment,
                            const QString &SnippetContents, std::uint16_t PreserveImages,
                            QString *error) override
    {
        return m_store.BlogThisSnippet({Title, Url, Comment, SnippetContents, PreserveImages},
                                       nullptr, error);
    }

private:
    orlix::blog::DraftStore m_store;
};

#ifdef ORLIX_WITH_BUS
// The bridge program on the session bus, started by the bus when needed. Its
// object is asked for when this is made; the post waits for it, and for its
// answer, through the caller's pump.
class TBusQELWLW : public IQELWLW
{
public:
    explicit TBusQELWLW(std::unique_ptr<orlix::combus::BusObject> object) : m_object(std::move(object))
    {
    }

    HRESULT BlogThisSnippet(const QString &Title, const QString &Url, const QString &Comment,
                            const QString &SnippetContents, std::uint16_t PreserveImages,
                            QString *error) override
    {
        using State = orlix::combus::BusObject::State;
        QString why;
        switch (m_object->created(&why)) {
        case State::NoPump:
            if (error)
                *error = why;
            return E_FAIL;
        case State::NoObject:
            // Without the bridge (not registered, or no answer) the draft is
            // kept by the store in this process, so that no entry is lost.
            return m_store.BlogThisSnippet(Title, Url, Comment, SnippetContents, PreserveImages,
                                           error);
        case State::Created:
            break;
        }
        return m_object->call(QStringLiteral("IQELWLW"), QStringLiteral("BlogThisSnippet"),
                              {Title, Url, Comment, SnippetContents,
                               QVariant::fromValue(quint16(PreserveImages))},
                              error);
    }

private:
    std::unique_ptr<orlix::combus::BusObject> m_object;
    TDraftStoreQELWLW m_store;
};
#endif

QELWLWCreator &creator()
{
    static QELWLWCreator instance;
    return instance;
}

} // namespace

std::unique_ptr<IQELWLW> CoQELWLW()
{
    if (creator())
        return creator()();
#ifdef ORLIX_WITH_BUS
    if (auto object = orlix::combus::BusObject::create(QStringLiteral("qelwlw.qelwlw")))
        return std::make_unique<TBusQELWLW>(std::move(object));
#endif
    // Without the session bus the drafts are kept by the store in this
    // process, so that no entry is lost.
    return std::make_unique<TDraftStoreQELWLW>();
}

void SetQELWLWCreator(QELWLWCreator newCreator)
{
    creator() = std::move(newCreator);
}

bool RefreshQELWLWActivation(const QString &programFolder, QString *error)
{
#ifdef ORLIX_WITH_BUS
    const QFileInfo bridge(QDir(programFolder).filePath(QStringLiteral("qelwlw")));
    if (!bridge.isFile() || !bridge.isExecutable())
        return true;
    return orlix::combus::refreshActivationFile(QStringLiteral("qelwlw.qelwlw"),
                                                bridge.canonicalFilePath(), error);
#else
    Q_UNUSED(programFolder);
    Q_UNUSED(error);
    return true;
#endif
}
