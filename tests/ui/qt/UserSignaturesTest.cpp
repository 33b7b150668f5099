// SPDX-License-Identifier: GPL-2.0-or-later
// The window's signature tables: the user's own file is used, and a refused one is
// told in a message box that names the file and line, with the built-in rows in force.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>

#include "text/Utf8.h"
#include "ui/qt/UserSignatures.h"

namespace fs = std::filesystem;

namespace {

class UserSignaturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_dir = fs::temp_directory_path() / ("kestrove-qt-signatures-" + test);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "kestrove");
        // The window looks for the user's file where the program's environment says.
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) {
            m_previousConfig = previous;
        }
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_previousConfig) {
            ::setenv("XDG_CONFIG_HOME", m_previousConfig->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(m_dir);
    }

    void WriteUserFile(const std::string& text)
    {
        std::ofstream(m_dir / "kestrove" / "signatures.tsv", std::ios::binary) << text;
    }

    // Closes the message box, if one runs, noting its text.
    void WatchForMessageBox()
    {
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_boxText = box->text();
                box->close();
            }
        });
    }

    std::optional<std::string> m_previousConfig;
    fs::path m_dir;
    QString m_boxText;
};

TEST_F(UserSignaturesTest, TheUsersRowsFollowTheBuiltInOnesWithoutAMessage)
{
    WriteUserFile("antivirus\tmydaemon\tMy Antivirus\twhole\n");
    WatchForMessageBox();
    const CSignatureTables tables = LoadUserSignatures(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(m_boxText.isEmpty());
    EXPECT_EQ(tables.Rows(SignatureTable::Antivirus).back().label, L"My Antivirus");
    EXPECT_EQ(tables.Rows(SignatureTable::Antivirus).size(),
              CSignatureTables::BuiltIn().Rows(SignatureTable::Antivirus).size() + 1);
}

TEST_F(UserSignaturesTest, ARefusedFileIsToldInAMessageBoxAndNothingOfItIsUsed)
{
    WriteUserFile("antivirus\tmydaemon\tMy Antivirus\nantivirus\tbroken\n");
    WatchForMessageBox();
    const CSignatureTables tables = LoadUserSignatures(nullptr);
    const QString where =
        QString::fromStdString((m_dir / "kestrove" / "signatures.tsv").string()) + ":2: missing column";
    EXPECT_TRUE(m_boxText.contains(where)) << m_boxText.toStdString();
    EXPECT_EQ(tables.Rows(SignatureTable::Antivirus).size(),
              CSignatureTables::BuiltIn().Rows(SignatureTable::Antivirus).size());
}

}  // namespace
