/*
 * Checks that an embedded resource is copied to disk with exactly its bytes or not at all, and
 * that the toolkit's own dialog and button texts come out in Chinese once its translations are
 * installed.
 */
#include "app/ui/desktop_services.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "app/ui/application.h"

namespace velkor {
namespace {

using namespace Qt::StringLiterals;

TEST(DesktopServices, ExtractResourceWritesTheWholeResourceOrNothing) {
    QTemporaryDir dir;
    Application app(StartOptions{dir.path(), {}});  // registers the program's resources
    const QString target = dir.path() + QStringLiteral("/schema.sql");
    ASSERT_TRUE(ExtractResourceToFile(QStringLiteral(":/db/schema.sql"), target));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), ReadResource(QStringLiteral(":/db/schema.sql")));
    // Without this the equality above would also hold for an empty resource and an empty file.
    EXPECT_TRUE(ReadResource(QStringLiteral(":/db/schema.sql")).contains("s_msg"));

    const QString missing = dir.path() + QStringLiteral("/none");
    // A resource that does not exist must fail without leaving an empty file at the target path.
    EXPECT_FALSE(ExtractResourceToFile(QStringLiteral(":/db/no-such-resource"), missing));
    EXPECT_FALSE(QFile::exists(missing));
    // A target whose parent directories do not exist fails too.
    EXPECT_FALSE(ExtractResourceToFile(QStringLiteral(":/db/schema.sql"),
                                       dir.path() + QStringLiteral("/no/such/dir/x")));
}

// The colour chooser and the standard buttons speak Chinese.
TEST(DesktopServices, ToolkitTextsAreChinese) {
    ASSERT_TRUE(InstallToolkitTranslations());
    EXPECT_TRUE(InstallToolkitTranslations());  // once is enough; a second call changes nothing
    // Looked up by the toolkit's own context names, so these are the texts its stock dialogs show.
    EXPECT_EQ(QCoreApplication::translate("QColorDialog", "Select Color"), u"选择颜色"_s);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), u"确定"_s);
}

}  // namespace
}  // namespace velkor
