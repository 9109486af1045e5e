/*
 * Qt widget tests for SearchOneDialog, SearchTwoDialog, QuickSearchBar and the shared keyword
 * history in KeywordBoxes. Each dialog gets a context whose callbacks record the started query and
 * count switch requests. The Notifier keeps its messages so that tests can read them back. The
 * keyword history lives in a settings file in a temporary directory, so clearing it can be checked
 * on disk.
 */
#include "search/ui/search_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <optional>

#include "model/settings_store.h"
#include "search/ui/keyword_boxes.h"
#include "search/ui/quick_search_bar.h"
#include "shell/notifier.h"
#include "shell/qt_text.h"
#include "support/temp_dir.h"
#include "wire/region_table.h"

using namespace Qt::Literals::StringLiterals;

namespace velkor {
namespace {

// Returns -1 when no item has exactly this text.
int RowOf(QListWidget* list, const QString& text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    return items.isEmpty() ? -1 : list->row(items.first());
}

QStringList Texts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

QStringList Texts(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// Members are built in declaration order: settings_ needs dir_ and keywords_ needs settings_, so
// that order must be kept.
class SearchFormsTest : public ::testing::Test {
  protected:
    // Non-interactive, so refusals are recorded in Shown and LastNotice, which the tests read
    // instead of a user answering.
    SearchFormsTest() { notices_.SetInteractive(false); }

    // The default board is a single 上海 region, so the home place is 上海. Starting a search stores
    // the query in started_, and a switch request increments switches_.
    SearchFormContext Context(BoardPlace board = {{"上海"}, BoardMode::ByRegion, 1, "宁波"}) {
        return SearchFormContext{RegionTable::BuiltIn(),
                                 keywords_,
                                 notices_,
                                 std::move(board),
                                 [this](const SearchQuery& q) { started_ = q; },
                                 [this] { ++switches_; }};
    }
    QStringList HistoryInBox(QComboBox* box) { return Texts(box); }

    test::TempDir dir_;
    SettingsStore settings_{dir_.File(settings::kFileName)};
    KeywordBoxes keywords_{settings_};
    Notifier notices_;
    std::optional<SearchQuery> started_;
    int switches_ = 0;
};

// Adding 山东省 lists 山东, while 上海市 keeps its name. Choosing a province fills the cities and leaves
// the counties empty; choosing a city fills its counties. AddPick adds the current city or county,
// and adding 青岛 a second time does not duplicate it.
TEST_F(SearchFormsTest, SearchOneBuildsItsListWithoutDuplicates) {
    auto* dialog = new SearchOneDialog(Context());
    EXPECT_EQ(dialog->windowTitle(), u"搜索即时信息：从［上海］出发"_s);
    EXPECT_EQ(dialog->Provinces()->count(), 31);

    dialog->AddProvince(RowOf(dialog->Provinces(), u"山东省"_s));
    dialog->AddProvince(RowOf(dialog->Provinces(), u"上海市"_s));
    dialog->Provinces()->setCurrentRow(RowOf(dialog->Provinces(), u"山东省"_s));
    ASSERT_GT(dialog->Cities()->count(), 0);
    EXPECT_TRUE(dialog->Counties()->count() == 0);
    const int qingdao = RowOf(dialog->Cities(), u"青岛"_s);
    dialog->AddListEntry(dialog->Cities(), qingdao);
    dialog->Cities()->setCurrentRow(qingdao);  // the pick, and its counties
    ASSERT_GT(dialog->Counties()->count(), 0);
    dialog->AddPick();  // 青岛 again
    dialog->Counties()->setCurrentRow(1);
    const QString county = dialog->Counties()->item(1)->text();
    dialog->AddPick();
    EXPECT_EQ(Texts(dialog->Chosen()), (QStringList{u"山东"_s, u"上海市"_s, u"青岛"_s, county}));

    // Adding every county keeps the one already chosen only once: 山东, 上海市 and 青岛 plus all the
    // counties, so 3 plus the county count.
    dialog->AddAllCounties();
    EXPECT_EQ(dialog->Chosen()->count(), 3 + dialog->Counties()->count());
    dialog->Chosen()->setCurrentRow(0);
    dialog->RemoveSelected();
    EXPECT_EQ(dialog->Chosen()->item(0)->text(), u"上海市"_s);
    dialog->EmptyChosen();
    EXPECT_EQ(dialog->Chosen()->count(), 0);
    EXPECT_TRUE(notices_.Shown().isEmpty());
    delete dialog;
}

// With nothing selected or typed, each add shows its own padded message and no search starts.
TEST_F(SearchFormsTest, SearchOneRefusesWhatIsNotThereAndKeepsTheDialogOpen) {
    SearchOneDialog dialog(Context());
    dialog.AddPick();
    dialog.AddAllCities();
    dialog.AddAllCounties();
    dialog.AddExtraKeyword();
    EXPECT_EQ(notices_.Shown(),
              (QStringList{u"      请选择您要添加的城市     "_s,
                           u"      请选择一个省/直辖市     "_s, u"      请选择一个地级市     "_s,
                           u"      请填写您要添加的附加关键字     "_s}));
    EXPECT_FALSE(started_);
}

// Adding the same keyword twice leaves one list entry and one history entry. The box lists the
// history, then an empty row, then the clear-history entry.
TEST_F(SearchFormsTest, SearchOneExtraKeywordJoinsTheListAndTheHistoryOnce) {
    SearchOneDialog dialog(Context());
    dialog.ExtraKeywordBox()->setEditText(u"冷藏"_s);
    dialog.AddExtraKeyword();
    dialog.AddExtraKeyword();
    EXPECT_EQ(Texts(dialog.Chosen()), QStringList{u"冷藏"_s});
    EXPECT_EQ(keywords_.History().Entries(), std::vector<std::string>{"冷藏"});
    EXPECT_EQ(dialog.ExtraKeywordBox()->currentText(), u"冷藏"_s);
    EXPECT_EQ(Texts(dialog.ExtraKeywordBox()),
              (QStringList{u"冷藏"_s, QString(), u"清除历史记录..."_s}));
}

// An empty list searches the home place with empty keywords and type "8".
TEST_F(SearchFormsTest, SearchOneWithAnEmptyListSearchesTheHomePlace) {
    SearchOneDialog dialog(Context());
    dialog.Search();
    ASSERT_TRUE(started_);
    EXPECT_EQ(*started_, (SearchQuery{"上海", "", "8"}));
}

// A province choice refills the city box with 起点城市 first, a city choice retitles the dialog, and
// type index 3 gives code "2".
TEST_F(SearchFormsTest, SearchOneStartCityGivesCodeAndTitle) {
    // Two regions on the board: the home place is the own city.
    SearchOneDialog dialog(Context({{"上海", "北京"}, BoardMode::ByRegion, 1, "宁波"}));
    EXPECT_EQ(dialog.windowTitle(), u"搜索即时信息：从［宁波］出发"_s);
    dialog.StartProvinceBox()->setCurrentText(u"浙江省"_s);
    EXPECT_EQ(dialog.StartCityBox()->itemText(0), u"起点城市"_s);
    dialog.StartCityBox()->setCurrentText(u"杭州"_s);
    EXPECT_EQ(dialog.windowTitle(), u"搜索即时信息：从［杭州］出发"_s);
    dialog.TypeBox()->setCurrentIndex(3);
    dialog.ExtraKeywordBox()->setEditText(u"冷藏"_s);
    dialog.AddExtraKeyword();
    dialog.Search();
    ASSERT_TRUE(started_);
    EXPECT_EQ(*started_, (SearchQuery{"杭州", "冷藏", "2"}));
}

// SwitchForm calls the switch callback once and hides the dialog. The dialog is deleted later, so
// the deferred deletes must be processed before the QPointer turns null.
TEST_F(SearchFormsTest, SearchOneSwitchButtonClosesAndAsksForTheOtherForm) {
    auto* dialog = new SearchOneDialog(Context());
    EXPECT_EQ(dialog->SwitchButton()->toolTip(), u"点击进入\r\n\"搜索二\"页面"_s);
    QPointer<SearchOneDialog> alive(dialog);
    dialog->show();
    dialog->SwitchForm();
    EXPECT_EQ(switches_, 1);
    EXPECT_FALSE(dialog->isVisible());
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Group 1 searches toward home: its province box starts at 全国 and its city box is empty. A refused
// search leaves the history untouched, and changing the province resets the city index to 0.
TEST_F(SearchFormsTest, SearchTwoGroupsAroundTheHomePlace) {
    SearchTwoDialog dialog(Context());
    EXPECT_EQ(dialog.SwitchButton()->toolTip(), u"点击进入\r\n\"搜索一\"页面"_s);
    EXPECT_EQ(dialog.Hint()->text(),
              u"提示：如果输入多个关键字,请用逗号分隔,例如:北京,上海,广东"_s);
    const auto& toHome = dialog.GroupAt(1);
    EXPECT_EQ(toHome.province->itemText(0), u"全国"_s);
    EXPECT_EQ(toHome.city->count(), 0);

    // Group 2 needs a start city.
    toHome.keyword->setEditText(u"冷藏"_s);
    dialog.Search(1);
    EXPECT_EQ(notices_.LastNotice(), u"请选择起点城市"_s);
    EXPECT_FALSE(started_);
    EXPECT_TRUE(keywords_.History().Entries().empty());

    toHome.province->setCurrentText(u"浙江省"_s);
    EXPECT_EQ(toHome.city->currentIndex(), 0);
    toHome.city->setCurrentText(u"温州"_s);
    dialog.Search(1);
    ASSERT_TRUE(started_);
    EXPECT_EQ(*started_, (SearchQuery{"温州", "上海,冷藏", "1"}));
    EXPECT_EQ(keywords_.History().Entries(), std::vector<std::string>{"冷藏"});
}

// Group 2 with 全国 and no keyword is refused; once a keyword is typed, Code stays 全国.
TEST_F(SearchFormsTest, SearchTwoElsewhereNeedsAKeywordForTheWholeCountry) {
    SearchTwoDialog dialog(Context());
    dialog.Search(2);
    EXPECT_EQ(notices_.LastNotice(), u"请填写您要搜索的关键字"_s);
    EXPECT_FALSE(started_);
    dialog.GroupAt(2).keyword->setEditText(u"钢材"_s);
    dialog.Search(2);
    ASSERT_TRUE(started_);
    EXPECT_EQ(*started_, (SearchQuery{"全国", "钢材", "1"}));
}

// The province box holds the placeholder plus 31 provinces, which gives 32 rows. Each search
// passes its one term on: first the province, then the city, then the keyword. Only the typed
// keyword enters the history, and resetting the province leaves just the city placeholder.
TEST_F(SearchFormsTest, QuickSearchNeedsATermAndRemembersTypedKeywords) {
    std::vector<std::string> terms;
    QuickSearchBar bar(RegionTable::BuiltIn(), keywords_, notices_,
                       {[] { return true; }, [&](const std::string& t) { terms.push_back(t); }});
    EXPECT_EQ(bar.ProvinceBox()->itemText(0), u"选择省"_s);
    EXPECT_EQ(bar.ProvinceBox()->count(), 32);
    EXPECT_EQ(Texts(bar.CityBox()), QStringList{u"选择市"_s});

    bar.QuickSearch();
    EXPECT_EQ(notices_.LastNotice(), u"请选择或填写关键字后查询!"_s);
    EXPECT_TRUE(terms.empty());

    bar.ProvinceBox()->setCurrentText(u"浙江省"_s);
    EXPECT_EQ(bar.CityBox()->itemText(0), u"选择市"_s);
    EXPECT_GT(bar.CityBox()->count(), 1);
    bar.QuickSearch();
    bar.CityBox()->setCurrentText(u"杭州"_s);
    bar.QuickSearch();
    bar.KeywordBox()->setEditText(u"冷藏"_s);
    bar.QuickSearch();
    EXPECT_EQ(terms, (std::vector<std::string>{"浙江省", "杭州", "冷藏"}));
    EXPECT_EQ(keywords_.History().Entries(), std::vector<std::string>{"冷藏"});
    bar.ProvinceBox()->setCurrentIndex(0);
    EXPECT_EQ(Texts(bar.CityBox()), QStringList{u"选择市"_s});
}

// Every registered box shows one shared history, newest first, including a box registered after
// the adds. Row 3, the two words plus the blank row, is the clear entry. Activating it empties
// every box, clears the current text and empties the keywords section of the settings.
TEST_F(SearchFormsTest, ClearingTheHistoryFromAnyBoxEmptiesThemAll) {
    QComboBox one, two;
    keywords_.Register(&one);
    keywords_.Add(u"上海"_s, &one);
    keywords_.Add(u"北京"_s, &one);
    keywords_.Register(&two);
    EXPECT_EQ(Texts(&two), (QStringList{u"北京"_s, u"上海"_s, QString(), u"清除历史记录..."_s}));
    EXPECT_EQ(Texts(&one), Texts(&two));

    two.setCurrentIndex(3);
    emit two.activated(3);
    const QStringList cleared{QString(), u"清除历史记录..."_s};
    EXPECT_EQ(Texts(&one), cleared);
    EXPECT_EQ(Texts(&two), cleared);
    EXPECT_EQ(two.currentText(), QString());
    EXPECT_TRUE(settings_.ReadSection(settings::kKeywords).empty());
}

// No remembered keyword widens a form: the forms have fixed widths, the boxes list a long
// entry shortened, and choosing it gives back the whole keyword.
TEST_F(SearchFormsTest, LongKeywordsNeverWidenTheForms) {
    // Adding with a null box puts the word only into the history. The forms keep fixed widths, and
    // the box shows a shortened item ending in an ellipsis, with the full word kept in the tooltip
    // role. Activating that item puts the full word back as the text.
    const QString longWord = QString(120, QChar(u'冷'));
    keywords_.Add(longWord, nullptr);
    SearchOneDialog one(Context());
    SearchTwoDialog two(Context());
    for (QDialog* form : {static_cast<QDialog*>(&one), static_cast<QDialog*>(&two)}) {
        EXPECT_EQ(form->minimumWidth(), form->maximumWidth());
        EXPECT_LT(form->width(), 1000);
    }
    QComboBox* box = one.ExtraKeywordBox();
    ASSERT_GT(box->count(), 0);
    EXPECT_LT(box->itemText(0).size(), 50);
    EXPECT_TRUE(box->itemText(0).endsWith(QChar(0x2026)));
    EXPECT_EQ(box->itemData(0, Qt::ToolTipRole).toString(), longWord);
    EXPECT_LT(box->sizeHint().width(), 400);
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(box->currentText(), longWord);
}

}  // namespace
}  // namespace velkor
