#pragma once
// BoardSinkAdapter: the board feed's sink on the screen. The feed calls it from its worker
// runs, one call at a time under its write lock, and writes rows only while the run's list is
// current; every call is queued here and applied on the UI thread in exactly that order, a
// queue's worth at a time as one batch of row writes. So a run that outlives a reload never
// writes into the new list: its last writes land before the reload's reset.
//
// The feed's timers (0, 1, 10) belong to the window module that owns the feed: the adapter
// hands arming and killing to it (see Context), in order with the row writes. It connects
// the grid's end-of-scroll to the feed's scroll check. Shut the feed down before the adapter
// goes away. The adapter lives on the UI thread; only the BoardSink calls come from workers.
//
// One adapter serves one list: the board's, or a second list with its own ListSource (see
// board/list_source.h).

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/board_feed.h"
#include "board/feed_ports.h"
#include "board/list_source.h"
#include "board/row_text.h"
#include "board/ui/board_model.h"

namespace velkor {

class AlertSoundPlayer;
class BoardWidget;
class SettingsStore;

// The row font and text colour as the settings name them ("FontTypeZorvan",
// "FontSizeZorvan", "FontColorZorvan"); defaults for a missing store or key.
struct RowLookSettings {
    QString face;
    int size = kDefaultRowFontSize;
    QRgb colour = 0;
};
RowLookSettings ReadRowLookSettings(const SettingsStore* settings);

class BoardSinkAdapter : public QObject, public BoardSink {
    Q_OBJECT
  public:
    struct Context {
        // Row font, colour and face; "Sound2Zorvan". May be null (defaults, no sounds).
        const SettingsStore* settings = nullptr;
        // The main window's display switches, read on the UI thread for every row written.
        std::function<DisplayFlags()> displayFlags;
        // The member's user id: own notices are bold.
        std::function<std::int64_t()> userId;
        // The caption above the board for a list of that information type (the region list
        // and its area codes belong to the views); empty leaves the caption as it is.
        std::function<QString(int inType)> caption;
        // The owner's timers for the feed's ids, called on the UI thread; empty: no timers.
        std::function<void(int id, int periodMs)> armTimer;
        std::function<void(int id)> killTimer;
        // The list's sound key and count text; null: the board's.
        const ListSource* source = nullptr;
        // The marks rows are composed with; null: the attached feed's.
        const BoardMarks* marks = nullptr;
    };

    BoardSinkAdapter(BoardWidget& board, AlertSoundPlayer& sounds, Context context,
                     QObject* parent = nullptr);
    ~BoardSinkAdapter() override;

    // The feed whose mark lists compose the rows, whose scroll check follows the grid's
    // scrolls, and whose OnTimer the timers call. Null detaches.
    void AttachFeed(BoardFeed* feed);

    // BoardSink: callable from any thread, never blocks.
    void ResetRows(std::int64_t rows) override;
    void WriteRow(std::int64_t row, const InfoRecord& record) override;
    void InsertTopRow(const InfoRecord& record) override;
    void RemoveRowsOf(const std::string& infoId) override;
    void RecomposeRows(std::int64_t first, std::int64_t count) override;
    void Repaint() override;
    void ShowCaption(int inType) override;
    void ShowListCount(std::int64_t total) override;
    void ShowNationalCount(std::int64_t count) override;
    void PlayAlert(AlertSound sound) override;
    void ScrollingChanged(bool on) override;
    void ArmTimer(int id, int periodMs) override;
    void KillTimer(int id) override;

  signals:
    // The stop/scroll toggle changed: its caption reads "在线" or "离线" and the search
    // pane's feed starts or stops.
    void ScrollingToggled(bool on);

  private:
    void Post(std::function<void()> op);
    void Drain();
    RowLook LookFor(int fontWeight);
    void ApplyWrite(std::int64_t row, const InfoRecord& record);
    void ApplyRecompose(std::int64_t first, std::int64_t count);
    void OnScrollEnded(int scrollMark);
    const BoardMarks& Marks() const;

    BoardWidget& board_;
    AlertSoundPlayer& sounds_;
    Context context_;
    const ListSource& source_;
    BoardFeed* feed_ = nullptr;  // UI thread only
    const BoardMarks noMarks_;

    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;  // guarded by mutex_
    bool drainPosted_ = false;                    // guarded by mutex_

    // Settings are read once per drained batch, not once per row.
    std::optional<RowLookSettings> batchLook_;
    // Top inserts applied to the board (UI thread): the scroll check tells the feed which of
    // its inserts the rows it looked at already hold.
    std::uint64_t insertsApplied_ = 0;
    bool insertedInBatch_ = false;
};

}  // namespace velkor
