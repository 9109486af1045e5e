#pragma once
// A notice store on a fresh board file with the region tables, for tests of what reads and
// writes the server's notices.

#include <gtest/gtest.h>

#include <memory>

#include "notice_index.h"
#include "notice_store.h"
#include "options.h"
#include "region_data.h"
#include "schema.h"
#include "sqlite_db.h"
#include "support/temp_dir.h"

namespace velkor::server {

class NoticeStoreFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(regions_.Load(DefaultRegionsDir(), error)) << error;
        db_ = std::make_unique<Database>(dir_.File("board.db"));
        db_->Write([&](Connection& conn) {
            CreateSchema(conn);
            EnsureNoticeIndex(conn, regions_.Places());
        });
        store_ = std::make_unique<NoticeStore>(*db_, regions_.Places());
    }
    void TearDown() override {
        store_.reset();
        db_.reset();
    }

    RegionData regions_;
    test::TempDir dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<NoticeStore> store_;
};

}  // namespace velkor::server
