// TErrorReportBox: the Qt window's error report, a non-modal box that follows the episode.
#pragma once

#include <QPointer>

#include <string>

class QMessageBox;
class QWidget;

class TErrorReportBox {
public:
    explicit TErrorReportBox(QWidget* owner) : FOwner(owner) {}

    // Writes the text to stderr and shows it in a non-modal box titled with the application
    // title over the owner; returns at once. Within an episode (`newEpisode` false) a box
    // still on screen only takes the new text (no new line on stderr, not raised again);
    // once the operator has closed it, a text shows a box again.
    void Show(const std::string& text, bool newEpisode);

private:
    QPointer<QWidget> FOwner;
    // One box at a time; cleared when Qt deletes it on close.
    QPointer<QMessageBox> FBox;
};
