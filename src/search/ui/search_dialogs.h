#pragma once
// The dialog "搜索即时信息" in its two forms. Search one gathers places and keywords into one
// list, optionally from a start city; search two offers three ready-made searches around the
// member's home place. Each form closes itself after starting a search, and each has a button
// that closes it and opens the other form afresh.

#include <QDialog>
#include <functional>

#include "search/search_forms.h"
#include "search/search_query.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace velkor {

class KeywordBoxes;
class Notifier;
class RegionTable;

// What both forms need: the region lists, the keyword history, the notice box, what the
// board showed when the form opened, and where a search or a switch goes.
struct SearchFormContext {
    const RegionTable& regions;
    KeywordBoxes& keywords;
    Notifier& notices;
    BoardPlace board;
    std::function<void(const SearchQuery&)> startSearch;
    std::function<void()> switchForm;  // called after the form has closed itself
};

class SearchOneDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SearchOneDialog(SearchFormContext context, QWidget* parent = nullptr);

    QListWidget* Provinces() const { return provinces_; }
    QListWidget* Cities() const { return cities_; }
    QListWidget* Counties() const { return counties_; }
    QListWidget* Chosen() const { return chosen_; }
    QComboBox* ExtraKeywordBox() const { return extraKeyword_; }
    QComboBox* StartProvinceBox() const { return startProvince_; }
    QComboBox* StartCityBox() const { return startCity_; }
    QComboBox* TypeBox() const { return type_; }
    QPushButton* SwitchButton() const { return switch_; }

    // The commands, as their buttons and double-clicks call them.
    void AddProvince(int row);
    void AddListEntry(QListWidget* list, int row);
    void AddPick();
    void AddAllCities();
    void AddAllCounties();
    void AddExtraKeyword();
    void RemoveSelected();
    void EmptyChosen();
    void Search();
    void SwitchForm();

  private:
    void ChooseProvince(int row);
    void ChooseCity(int row);
    void FillStartCities();
    void UpdateTitle();
    bool AddChosen(const QString& text);
    void Refuse(std::string_view message, QWidget* focus = nullptr);

    SearchFormContext context_;
    ChosenList chosenList_;
    QString pick_;  // the city or county last selected
    QListWidget* provinces_;
    QListWidget* cities_;
    QListWidget* counties_;
    QListWidget* chosen_;
    QComboBox* extraKeyword_;
    QComboBox* startProvince_;
    QComboBox* startCity_;
    QComboBox* type_;
    QPushButton* switch_;
};

class SearchTwoDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SearchTwoDialog(SearchFormContext context, QWidget* parent = nullptr);

    struct Group {
        QComboBox* province = nullptr;
        QComboBox* city = nullptr;
        QComboBox* keyword = nullptr;
        QPushButton* search = nullptr;
    };
    // Groups 0, 1, 2: from home, to home, elsewhere.
    const Group& GroupAt(int index) const { return groups_[index]; }
    QLabel* Hint() const { return hint_; }
    QPushButton* SwitchButton() const { return switch_; }

    void Search(int group);
    void SwitchForm();

  private:
    QWidget* MakeGroup(int index, const QString& caption, const QString& before,
                       const QString& after);
    void FillCities(int group);

    SearchFormContext context_;
    std::string home_;
    std::string inType_;
    Group groups_[3];
    QLabel* hint_ = nullptr;
    QPushButton* switch_ = nullptr;
};

// Gives a form its fixed width (no text it shows or remembers may widen it) and places it
// over the main window.
void FixWidthAndPlace(QWidget* dialog);

}  // namespace velkor
