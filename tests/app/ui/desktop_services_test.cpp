#include "app/ui/desktop_services.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/ui/application.h"

namespace velkor {
namespace {

TEST(DesktopServices, ExtractResourceWritesTheWholeResourceOrNothing) {
    QTemporaryDir dir;
    Application app(StartOptions{dir.path(), {}});  // registers the program's resources
    const QString target = dir.path() + QStringLiteral("/schema.sql");
    ASSERT_TRUE(ExtractResourceToFile(QStringLiteral(":/db/schema.sql"), target));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), ReadResource(QStringLiteral(":/db/schema.sql")));
    EXPECT_TRUE(ReadResource(QStringLiteral(":/db/schema.sql")).contains("s_msg"));

    const QString missing = dir.path() + QStringLiteral("/none");
    EXPECT_FALSE(ExtractResourceToFile(QStringLiteral(":/db/no-such-resource"), missing));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(ExtractResourceToFile(QStringLiteral(":/db/schema.sql"),
                                       dir.path() + QStringLiteral("/no/such/dir/x")));
}

}  // namespace
}  // namespace velkor
