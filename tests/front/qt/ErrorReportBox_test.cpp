// Tests of the window's error report box: one non-modal box per episode, following its text.
#include "front/qt/ErrorReportBox.h"

#include "WindowTestSupport.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

#include "app/Lifecycle.h"
#include "server/ErrorReport.h"

namespace tess {
namespace {

// The window's presenter: one box per episode, whose text follows the fault.
TEST(ErrorReport, BoxShowsTheEpisodeAndFollowsItsText) {
    uitest::TestApp();
    QWidget owner;
    TErrorReportBox shown(&owner);
    TErrorReport report([&](const std::string& text, bool newEpisode) { shown.Show(text, newEpisode); });
    const auto boxes = [&] { return owner.findChildren<QMessageBox*>(); };

    report.Report("'$0G' is not a valid integer value");
    ASSERT_EQ(boxes().size(), 1);
    QMessageBox* box = boxes().front();
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowTitle().toStdString(), kApplicationTitle);

    report.Report("'$1G' is not a valid integer value");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_EQ(box->text().toStdString(), "'$1G' is not a valid integer value");

    // Closed by the operator: a different text within the episode shows a box again.
    box->close();
    ASSERT_TRUE(uitest::PumpUntil([&] { return boxes().isEmpty(); }));
    report.Report("'$2G' is not a valid integer value");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().front()->isVisible());
}

}  // namespace
}  // namespace tess
