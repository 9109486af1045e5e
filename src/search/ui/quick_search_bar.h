#pragma once
// The quick-search bar on the main window's toolbar: "选择省", "选择市", a keyword box and
// "快查". The term is the keyword, else the chosen city, else the chosen province.

#include <QWidget>
#include <functional>
#include <string>

class QComboBox;
class QPushButton;

namespace velkor {

class KeywordBoxes;
class Notifier;
class RegionTable;

class QuickSearchBar : public QWidget {
    Q_OBJECT
  public:
    struct Hooks {
        // False while nobody is logged in or the board is not running: "快查" does nothing.
        std::function<bool()> active;
        // Starts the search for the term.
        std::function<void(const std::string& term)> search;
    };

    QuickSearchBar(const RegionTable& regions, KeywordBoxes& keywords, Notifier& notices,
                   Hooks hooks, QWidget* parent = nullptr);

    QComboBox* ProvinceBox() const { return province_; }
    QComboBox* CityBox() const { return city_; }
    QComboBox* KeywordBox() const { return keyword_; }
    QPushButton* SearchButton() const { return search_; }

    // What "快查" does.
    void QuickSearch();

  private:
    void FillCities();

    const RegionTable& regions_;
    KeywordBoxes& keywords_;
    Notifier& notices_;
    Hooks hooks_;
    QComboBox* province_;
    QComboBox* city_;
    QComboBox* keyword_;
    QPushButton* search_;
};

}  // namespace velkor
