// TErrorReportBox: the Qt window's error report, a non-modal box that follows the episode.
#include "front/qt/ErrorReportBox.h"

#include <QMessageBox>
#include <QString>

#include <iostream>

#include "app/Lifecycle.h"

// Whether FBox still points to a box decides the path: an open box takes the new text in place,
// otherwise one is built, placed and shown.
void TErrorReportBox::Show(const std::string& text, bool newEpisode) {
    const QString message = QString::fromStdString(text);
    if (!FBox.isNull()) {
        FBox->setText(message);
        if (newEpisode) {
            std::cerr << tess::kApplicationTitle << ": " << text << std::endl;
            FBox->raise();
        }
        return;
    }
    std::cerr << tess::kApplicationTitle << ": " << text << std::endl;
    auto* shown = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(tess::kApplicationTitle),
                                  message, QMessageBox::Ok, FOwner.data());
    // Without this, closing would only hide the box: FBox would stay set and later texts would go
    // into a hidden box.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(Qt::NonModal);
    FBox = shown;
    if (FPlace) {
        // Fitted to its text before showing, so FPlace works from that size.
        shown->adjustSize();
        shown->move(FPlace(shown->size()));
    }
    shown->show();
}
