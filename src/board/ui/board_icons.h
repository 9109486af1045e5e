#pragma once
// The board's image list: 16 x 16 icons cut from one strip, pure green being transparent.
// Indexes are the kIcon... constants of model/board_row.h.

#include <QImage>
#include <vector>

namespace velkor {

inline constexpr int kBoardIconSize = 16;

// Number of images in the list.
int BoardIconCount();
// The image at index, or a null image for an index outside the list.
const QImage& BoardIcon(int index);
// Cuts a strip into square images of height x height, turning pure green transparent.
std::vector<QImage> CutIconStrip(const QImage& strip);

}  // namespace velkor
