#pragma once

#include <QByteArray>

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

} // namespace Feedback
