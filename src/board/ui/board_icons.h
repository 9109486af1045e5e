#pragma once
// The board's image list: 16 x 16 icons cut from one strip, pure green being transparent.

#include <QImage>

namespace velkor {

namespace board_icon {
inline constexpr int kNetPhone = 0;
inline constexpr int kNoNetPhone = 1;
inline constexpr int kCargo = 2;
inline constexpr int kBulk = 3;
inline constexpr int kMember = 5;
inline constexpr int kVerified = 6;
inline constexpr int kUnverified = 7;
inline constexpr int kServiceDesk = 8;
}  // namespace board_icon

inline constexpr int kBoardIconSize = 16;

// Number of images in the list.
int BoardIconCount();
// The image at index, or a null image for an index outside the list.
const QImage& BoardIcon(int index);
// Cuts a strip into square images of height x height, turning pure green transparent.
std::vector<QImage> CutIconStrip(const QImage& strip);

}  // namespace velkor
