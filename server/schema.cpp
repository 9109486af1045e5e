#include "schema.h"

namespace velkor::server {

// AUTOINCREMENT keeps notice and mark ids from ever being reused, so they strictly grow even
// after rows are removed. Texts are UTF-8; GBK exists only on the wire.
static constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS members (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_salt TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    activated INTEGER NOT NULL DEFAULT 1,
    contact_name TEXT NOT NULL DEFAULT '',
    sex TEXT NOT NULL DEFAULT '',
    user_type INTEGER NOT NULL DEFAULT 0,
    company TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    mobile TEXT NOT NULL DEFAULT '',
    net_phone TEXT NOT NULL DEFAULT '',
    phone2 TEXT NOT NULL DEFAULT '',
    city TEXT NOT NULL DEFAULT '',
    province TEXT NOT NULL DEFAULT '',
    county TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    address TEXT NOT NULL DEFAULT '',
    post_code TEXT NOT NULL DEFAULT '',
    id_card TEXT NOT NULL DEFAULT '',
    mem_go INTEGER NOT NULL DEFAULT 0,
    view_flag INTEGER NOT NULL DEFAULT 0,
    publish_allowed INTEGER NOT NULL DEFAULT 1,
    publish_interval INTEGER NOT NULL DEFAULT 30,
    daily_quota INTEGER NOT NULL DEFAULT 30,
    content_limit INTEGER NOT NULL DEFAULT 200,
    publish_type_limit INTEGER NOT NULL DEFAULT 0,
    info_class INTEGER NOT NULL DEFAULT 0,
    title_name TEXT NOT NULL DEFAULT '',
    title_contact TEXT NOT NULL DEFAULT '',
    registered_at INTEGER NOT NULL,
    last_login_at INTEGER,
    last_login_addr TEXT
);
CREATE INDEX IF NOT EXISTS members_phone ON members(phone);
CREATE INDEX IF NOT EXISTS members_mobile ON members(mobile);

CREATE TABLE IF NOT EXISTS notices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT NOT NULL,
    type INTEGER NOT NULL,
    content TEXT NOT NULL,
    tel TEXT NOT NULL,
    tel2 TEXT NOT NULL,
    mem_go INTEGER NOT NULL DEFAULT 0,
    net_phone TEXT NOT NULL DEFAULT '',
    qq TEXT NOT NULL DEFAULT '',
    user_name TEXT NOT NULL DEFAULT '',
    info_class INTEGER NOT NULL DEFAULT 0,
    flag INTEGER NOT NULL,
    company TEXT NOT NULL DEFAULT '',
    start_city TEXT NOT NULL DEFAULT '',
    dealt INTEGER NOT NULL DEFAULT 0,
    deleted INTEGER NOT NULL DEFAULT 0,
    publish_time TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    content_hash INTEGER NOT NULL DEFAULT 0  -- ContentHash(content)
);
CREATE INDEX IF NOT EXISTS notices_flag ON notices(flag, created_at);
CREATE INDEX IF NOT EXISTS notices_code ON notices(code);

-- The region names (numbers of the place table) each notice's start city or text contains.
CREATE TABLE IF NOT EXISTS notice_places (
    place INTEGER NOT NULL,
    info_id INTEGER NOT NULL,
    type INTEGER NOT NULL,
    PRIMARY KEY (place, info_id)
) WITHOUT ROWID;
-- Which notices hold each character and pair of neighbouring characters of their text and
-- start city (gram: see ShortWordKeys), per block of consecutive ids (see word_table.h), keyed
-- by block << 42 | gram: for keywords that are no region name. A table with a rowid keeps a
-- block's row of a few kilobytes in its page, where an index would spill it.
CREATE TABLE IF NOT EXISTS word_blocks (
    block_gram INTEGER PRIMARY KEY,
    ids BLOB NOT NULL
);
-- Notices per gram of word_blocks (see ShortWordCount) and type, up to the notices whose words
-- are indexed.
CREATE TABLE IF NOT EXISTS gram_counts (
    gram INTEGER NOT NULL,
    type INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (gram, type)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS board_counts (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS index_meta (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS marks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL CHECK (kind IN ('del', 'deal')),
    info_id INTEGER NOT NULL REFERENCES notices(id),
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS marks_kind ON marks(kind, id);

CREATE TABLE IF NOT EXISTS collections (
    member_id INTEGER NOT NULL REFERENCES members(id),
    info_id INTEGER NOT NULL REFERENCES notices(id),
    created_at INTEGER NOT NULL,
    PRIMARY KEY (member_id, info_id)
);

CREATE TABLE IF NOT EXISTS friends (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    owner_id INTEGER NOT NULL REFERENCES members(id),
    friend_id INTEGER NOT NULL REFERENCES members(id),
    company TEXT NOT NULL,
    qq TEXT NOT NULL DEFAULT '',
    net_phone TEXT NOT NULL DEFAULT '',
    UNIQUE (owner_id, friend_id)
);

CREATE TABLE IF NOT EXISTS presence (
    member_id INTEGER PRIMARY KEY REFERENCES members(id),
    last_seen INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sender_id INTEGER NOT NULL REFERENCES members(id),
    receiver_id INTEGER NOT NULL REFERENCES members(id),
    body TEXT NOT NULL,
    sent_at INTEGER NOT NULL,
    delivered INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS messages_pending ON messages(receiver_id, delivered, sender_id);

-- Member sessions by the SHA-256 of their token (the token itself is never stored).
CREATE TABLE IF NOT EXISTS sessions (
    id INTEGER PRIMARY KEY,
    token_hash TEXT NOT NULL UNIQUE,
    member_id INTEGER NOT NULL REFERENCES members(id),
    last_seen INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_member ON sessions(member_id, last_seen);
)sql";

namespace {

// Boards from before the text hash: the column is added and filled, and the index of whole
// texts the duplicate rule used to read (about a quarter of a notice's size) gives way to one
// of hashes.
void AddContentHash(Connection& conn) {
    bool present = false;
    {
        Statement columns = conn.Prepare("PRAGMA table_info(notices)");
        while (columns.Step()) present = present || columns.Text(1) == "content_hash";
    }
    if (!present) {
        conn.Exec("ALTER TABLE notices ADD COLUMN content_hash INTEGER NOT NULL DEFAULT 0");
        Statement rows = conn.Prepare("SELECT id, content FROM notices");
        Statement set = conn.Prepare("UPDATE notices SET content_hash = ? WHERE id = ?");
        while (rows.Step()) {
            set.BindAll(ContentHash(rows.Text(1)), rows.Int(0));
            set.Run();
            set.Reset();
        }
    }
    conn.Exec(
        "DROP INDEX IF EXISTS notices_text; "
        "CREATE INDEX IF NOT EXISTS notices_dup ON notices(flag, content_hash, created_at);");
}

}  // namespace

int64_t ContentHash(std::string_view text) {
    // FNV-1a: stored with every notice, so it must never change.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return static_cast<int64_t>(h);
}

void CreateSchema(Connection& conn) {
    conn.Exec(kSchema);
    AddContentHash(conn);
}

void DropNoticeIndexes(Connection& conn) {
    conn.Exec(
        "DROP INDEX IF EXISTS notices_flag; DROP INDEX IF EXISTS notices_text; "
        "DROP INDEX IF EXISTS notices_dup; DROP INDEX IF EXISTS notices_code;");
}

bool IsEmptyBoard(Connection& conn) {
    return conn.QueryInt("SELECT count(*) FROM members", 0) == 0 &&
           conn.QueryInt("SELECT count(*) FROM notices", 0) == 0;
}

}  // namespace velkor::server
