/*
 * Fills a combo box with the enabled imaging channels and reads back the selected one; the channel
 * index travels as each entry's data, so it stays right when disabled channels leave gaps.
 */
#include "viewer/channellist.h"

#include "datafile/tjovfile.h"

#include <QComboBox>

void FillChannelList(QComboBox *list, const TJovFile &document)
{
    list->clear();
    for (int c = 0; c < ScanningChCount; ++c)
        if (document.GetScanningChsEnabled(c))
            list->addItem(document.GetScanningChsName(c), c);
}

int SelectedChannel(const QComboBox *list)
{
    // An empty or unselected list has current index -1, giving -1.
    return list->currentIndex() < 0 ? -1 : list->currentData().toInt();
}
