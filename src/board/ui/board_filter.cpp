#include "board/ui/board_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

#include "board/ui/board_model.h"
#include "board/ui/board_view.h"

namespace velkor {

FilterWords::FilterWords(const QString& typed) {
    static const QRegularExpression separators(QStringLiteral("[\\s\\x{3000},，、]+"));
    words_ = typed.split(separators, Qt::SkipEmptyParts);
    words_.removeDuplicates();
    for (const QString& word : words_) {
        folded_.emplace_back();
        BoardSearchTexts::AppendFolded(word, folded_.back());
    }
    // A longer word rejects more rows at once.
    std::stable_sort(
        folded_.begin(), folded_.end(),
        [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
}

bool FilterWords::Narrows(const FilterWords& older) const {
    if (older.Empty()) return false;
    for (const QString& old : older.words_) {
        bool kept = false;
        for (const QString& word : words_) kept = kept || word.contains(old, Qt::CaseInsensitive);
        if (!kept) return false;
    }
    return true;
}

bool FilterWords::Passes(QStringView content, QStringView startCity) const {
    return Passes(BoardSearchTexts::Searched(content, startCity));
}

bool FilterWords::Passes(std::u16string_view searched) const {
    for (const std::u16string& word : folded_) {
        if (!ContainsWord(searched, word)) return false;
    }
    return true;
}

BoardFilter::BoardFilter(BoardWidget& board, QWidget* parent) : QWidget(parent), board_(board) {
    setObjectName(QStringLiteral("boardFilter"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("boardFilterEdit"));
    edit_->setPlaceholderText(QStringLiteral("筛选已载入的信息：输入关键词，空格分隔"));
    edit_->setClearButtonEnabled(true);
    edit_->setMaxLength(60);
    // Wide when there is room; it never makes the window wider than the board needs.
    edit_->setMinimumWidth(60);
    edit_->setMaximumWidth(320);
    edit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    count_ = new QLabel(this);
    QPalette palette = count_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    count_->setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->addWidget(count_);
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &BoardFilter::SetText);

    // Rows come and change after the filter was typed: the board's shown rows check each as
    // it does (connected first, in the board); here the count follows.
    BoardModel& model = board_.Model();
    connect(&model, &QAbstractItemModel::rowsInserted, this, &BoardFilter::ShowCount);
    connect(&model, &QAbstractItemModel::dataChanged, this, &BoardFilter::ShowCount);
    connect(&model, &QAbstractItemModel::modelReset, this, &BoardFilter::ShowCount);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &BoardFilter::ShowCount);
    ShowCount();
}

void BoardFilter::SetText(const QString& typed) {
    if (edit_->text() != typed) {
        edit_->setText(typed);  // comes back here through textChanged
        return;
    }
    FilterWords words(typed);
    if (words.Words() == words_.Words()) return;
    // A word typed on (or one more word) can only hide rows: the hidden ones stay hidden.
    const bool narrows = words.Narrows(words_);
    words_ = std::move(words);
    BoardShownRows::RowTest test;
    if (!words_.Empty()) {
        // The test holds what it needs: the shown rows may outlive this box.
        test = [words = words_, &model = std::as_const(board_.Model())](int row) {
            std::u16string_view searched;
            return model.SearchText(row, &searched) && words.Passes(searched);
        };
    }
    board_.ShownRows().SetRowTest(std::move(test), narrows);
    ShowCount();
}

QSize BoardFilter::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), count_->sizeHint().width() + edit_->maximumWidth()));
    return hint;
}

int BoardFilter::Loaded() const { return board_.Model().FilledCount(); }

int BoardFilter::Shown() const { return board_.ShownRows().ShownFilled(); }

QString BoardFilter::CountText() const { return count_->text(); }

void BoardFilter::ShowCount() {
    count_->setText(words_.Empty()
                        ? QString()
                        : QStringLiteral("显示 %1 / 共 %2 条").arg(Shown()).arg(Loaded()));
}

}  // namespace velkor
