#pragma once
// A movie whose frames a window renders whole (the FRET ratio movie), written
// through the same AVI writer as the document's movies.

#include "datafile/tjovfileexport.h"

#include <QString>

#include <cstdint>
#include <string>

struct AVIMovieFormat
{
    std::int32_t width = 0, height = 0;
    std::uint32_t rate = 0;
    std::u16string streamName;
    // The text of the failure to create the file.
    QString openError;
    // Rows bottom row first (the source gives them so), else top row first.
    bool bottomUp = false;
};

// Writes frames fromFrame..toFrame from source (its chIndex is -1) with the
// progress window's count and Cancel; Cancel or the source's window closing
// ends it as a valid shorter movie. Failures raise EAVIError; the size limit
// keeps the frames before it as a movie, any other failure leaves no file.
void WriteAVIMovie(const QString &avifilename, const AVIMovieFormat &format, std::int32_t fromFrame,
                   std::int32_t toFrame, IAVIFrameSource &source);
