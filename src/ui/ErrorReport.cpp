// TErrorReport: the application's error report, shown once per fault episode, never modal.
#include "ui/ErrorReport.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <iostream>
#include <memory>
#include <utility>

namespace tess {

TErrorReport::TErrorReport(Presenter presenter) : FPresenter(std::move(presenter)) {}

bool TErrorReport::Report(const std::string& text) {
    if (FEpisodeOpen && text == FEpisodeText) {
        return false;
    }
    const bool newEpisode = !FEpisodeOpen;
    FEpisodeOpen = true;
    FEpisodeText = text;
    if (FPresenter) {
        FPresenter(text, newEpisode);
    }
    return true;
}

TErrorReport::Presenter TErrorReport::MessageBoxPresenter(QWidget* parent) {
    // One box at a time: shared by the copies of the presenter, cleared when Qt deletes it.
    auto box = std::make_shared<QPointer<QMessageBox>>();
    QPointer<QWidget> owner(parent);
    return [box, owner](const std::string& text, bool newEpisode) {
        const QString message = QString::fromStdString(text);
        if (!box->isNull()) {
            (*box)->setText(message);
            if (newEpisode) {
                std::cerr << kApplicationTitle << ": " << text << std::endl;
                (*box)->raise();
            }
            return;
        }
        std::cerr << kApplicationTitle << ": " << text << std::endl;
        auto* shown = new QMessageBox(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                                      message, QMessageBox::Ok, owner.data());
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowModality(Qt::NonModal);
        *box = shown;
        shown->show();
    };
}

}  // namespace tess
