#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace Feedback {

// Where Qt's GIF reader has read all it draws of the first frame: the end of the data
// sub-block in which that frame's codes have stood for every pixel of its rows on the logical
// screen, or in which they end (the end code; a code whose string would rest on entries of the
// table from before a clear, which Qt's reader expands from whatever they held). -1 when the
// frame's data ends first (its own end, the end of the bytes) or the bytes hold no frame Qt's
// reader decodes: they are then read as they are.
// Qt's reader expands every code's string pixel by pixel to the end of the data, whether or
// not the frame has room for it: a chain of codes each one pixel longer than the last, then
// its longest code repeated, stands for 5,700 million pixels in 2 MB. The walk counts each
// code's length from its table entry (its prefix's plus one) without expanding it, so it costs
// a few operations a code. Any thread.
[[nodiscard]] qint64 gifFirstFrameEnd(const QByteArray &data);

// The size Qt's GIF reader gives the picture before decoding it, and paints its first frame
// on: the logical screen, or the first frame's extent on a side where the screen is 0 or ten
// times larger than the frame and than 2000. Invalid when the bytes hold no whole descriptor
// of a frame. Read from the header and the blocks before the frame, as Qt's reader scans
// them, without its pass over every frame's data. Any thread.
[[nodiscard]] QSize gifPictureSize(const QByteArray &data);

// The first frame of a regular GIF, as Qt's reader makes it, decoded here at a few operations a
// pixel where Qt's reader takes several times as many: its picture of the screen (ARGB32 with a
// transparent colour, else RGB32), filled outside the frame as Qt's reader fills it, the
// frame's rows written in their interlaced order, as far as they lie on the screen. Regular is
// what encoders write: blocks before the frame that Qt's reader reads alike (a graphic control
// block of four bytes); a frame that begins on a screen Qt believes, at most pictureSideLimit a
// side (interlaced, at least 5 of its rows on the screen); codes of 2 to 8 bits for colours,
// whose strings each rest on the table Qt's reader holds, that stand for at least every pixel
// of the frame (those past it go on along the rows below it, as Qt's reader writes them),
// followed by nothing but clear codes before the end code or the end of the frame's data.
// Anything else, and a picture too large to be made, gives nullopt: Qt's reader reads it as it
// reads it. Strings that fall off the screen are counted, not expanded: the work is bounded by
// the screen's pixels, the codes and the bytes. Any thread.
[[nodiscard]] std::optional<QImage> regularGifFirstFrame(const QByteArray &data);

} // namespace Feedback
