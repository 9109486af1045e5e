#include "board/ui/board_resources.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "board/ui/alert_sound.h"
#include "board/ui/board_icons.h"
#include "model/board_row.h"

namespace velkor {
namespace {

TEST(BoardIcons, StripIsCutIntoSixteenPixelImagesWithGreenTransparent) {
    ASSERT_EQ(BoardIconCount(), 9);
    for (int i : {kIconNetPhone, kIconNoNetPhone, kIconCargo, kIconBulk, kIconMember, kIconVerified,
                  kIconNotVerified, kIconServiceDesk}) {
        const QImage& icon = BoardIcon(i);
        ASSERT_EQ(icon.size(), QSize(kBoardIconSize, kBoardIconSize)) << i;
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "corner of icon " << i << " shows through";
    }
    EXPECT_TRUE(BoardIcon(-1).isNull());
    EXPECT_TRUE(BoardIcon(9).isNull());

    // Only pure green is the key: a nearly green pixel stays opaque.
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(qRgb(0, 255, 0));
    strip.setPixel(3, 4, qRgb(0, 254, 0));
    const auto cut = CutIconStrip(strip);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(qAlpha(cut[0].pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(cut[0].pixel(3, 4)), 255);
}

TEST(AlertSounds, EveryWaveResourceIsShortPcm) {
    EnsureResources();
    for (const char* name : {kSoundStock, kSoundCar, kSoundChat}) {
        QFile file(AlertSoundUrl(name).mid(3));  // "qrc:/..." -> ":/..."
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray wave = file.readAll();
        ASSERT_GT(wave.size(), 44) << name;
        EXPECT_EQ(wave.left(4), "RIFF");
        EXPECT_EQ(wave.mid(8, 4), "WAVE");
        EXPECT_EQ(wave[20], 1) << "PCM";
        EXPECT_EQ(wave[34], 16) << "16-bit";
        EXPECT_LT(wave.size(), 64 * 1024) << name;
    }
}

TEST(AlertSounds, PlayingWithoutAnAudioDeviceNeverBlocks) {
    // The test machines have no sound card: every sound is still started and play() returns,
    // a burst included; a wait on the device would leave the count short.
    AlertSoundPlayer player;
    for (int i = 0; i < 20; ++i) {
        player.Play(kSoundStock);
        player.Play(kSoundCar);
    }
    player.Play(QStringLiteral("NOSUCH"));  // unknown: nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.StartedCount() == 40; }, 5000))
        << player.StartedCount();
    player.Play(kSoundChat);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.StartedCount() == 41; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(player.StartedCount(), 41);
}

}  // namespace
}  // namespace velkor
