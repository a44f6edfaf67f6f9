// TErrorReportBox: the Qt window's error report, a non-modal box that follows the episode.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

class TErrorReportBox {
public:
    // `place` gives where a box of a size opens (without it: where Qt puts it).
    explicit TErrorReportBox(QWidget* owner, std::function<QPoint(const QSize&)> place = {})
        : FOwner(owner), FPlace(std::move(place)) {}

    // Writes the text to stderr and shows it in a non-modal box titled with the application
    // title beside the owner; returns at once. Within an episode (`newEpisode` false) a box
    // still on screen only takes the new text (no new line on stderr, not raised again);
    // once the operator has closed it, a text shows a box again.
    void Show(const std::string& text, bool newEpisode);

private:
    QPointer<QWidget> FOwner;
    std::function<QPoint(const QSize&)> FPlace;
    // One box at a time; cleared when Qt deletes it on close.
    QPointer<QMessageBox> FBox;
};
