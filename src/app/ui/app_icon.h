#pragma once
// The program's icon: a white "V" on a blue rounded square. The windows use it, and the
// build draws the installed icon files (hicolor sizes) from the same picture.

#include <QIcon>
#include <QImage>

namespace velkor {

inline constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QImage PaintAppIcon(int size);
// Every size of kAppIconSizes up to 48: what window decorations and task bars ask for.
QIcon AppIcon();

}  // namespace velkor
