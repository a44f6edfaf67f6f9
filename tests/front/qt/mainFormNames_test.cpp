// Names that are not UTF-8 over the Qt window: shown as their Windows-1252 characters, and
// a file in Latin-1 or the Windows code page saved back byte for byte.
#include <QLineEdit>

#include "WindowTestSupport.h"

namespace tess::uitest {
namespace {

using Names = WindowTest;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(Names, CodePageNamesAreShownAndSavedByteForByte) {
    // A complete file as the program writes it, for the names to be put into.
    MakeForm().FormDestroy();
    const std::string complete = ReadFile(IniPath());
    FForm.reset();

    struct TCase {
        const char* What;
        std::string Bytes;  // EditNameA as the file holds it
        std::string ShownA;
    };
    const TCase cases[] = {
        {"Latin-1", "B\xfchne links", "Bühne links"},
        {"Windows-1252", "\x93Stage\x94 \x80" "5 \x85", "“Stage” €5 …"},
        {"UTF-8 as it is", "Bühne", "Bühne"},
        {"undefined in the code page", "a\x81z", "a\xef\xbf\xbdz"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string file = Replaced(complete, "EditNameA=No Name A", "EditNameA=" + c.Bytes);
        TmainForm& form = MakeForm(file);
        EXPECT_EQ(Control<QLineEdit>("EditNameA")->text().toStdString(), c.ShownA);
        form.FormDestroy();
        EXPECT_EQ(ReadFile(IniPath()), file);
        FForm.reset();
    }

    // An edited name is the window's UTF-8.
    const std::string file = Replaced(complete, "EditNameA=No Name A", "EditNameA=B\xfchne");
    TmainForm& form = MakeForm(file);
    Control<QLineEdit>("EditNameA")->setText(QStringLiteral("Bühne 2"));
    form.FormDestroy();
    EXPECT_NE(ReadFile(IniPath()).find("EditNameA=Bühne 2\n"), std::string::npos);
}

// A name longer than the 2047 characters a value is read up to is cut, and the start-up
// report says so.
TEST_F(Names, ACutNameIsSaidAtStartUp) {
    const std::string name(100000, 'n');
    TmainForm& form = MakeForm(std::string(kQuietIni) + "[Names]\nEditNameB=" + name + "\n");
    EXPECT_EQ(Control<QLineEdit>("EditNameB")->text().size(), 2047);
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_NE(FReports[0].find("[Names] EditNameB is 100000 characters long; only its first 2047 "
                               "are kept"),
              std::string::npos)
        << FReports[0];
    EXPECT_NE(FReports[0].find(IniPath()), std::string::npos) << FReports[0];
    form.FormDestroy();
}

}  // namespace
}  // namespace tess::uitest
