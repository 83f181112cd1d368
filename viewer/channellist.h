#pragma once
// The channel lists of the export and analysis dialogs: one entry per enabled
// imaging channel 0..3 of a document, in channel order, named after the
// channel and carrying its index as the entry's data.

class QComboBox;
class TJovFile;

void FillChannelList(QComboBox *list, const TJovFile &document);
// The channel of the selected entry, -1 when none is selected.
int SelectedChannel(const QComboBox *list);
