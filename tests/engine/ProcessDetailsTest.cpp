// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WalkHelpers.h"
#include "platform/fake/ProcessImage.h"
#include "text/Utf16.h"

namespace {

using Image = sys::CProcessImage;
using Layout = sys::ProcessImageLayout;
using NativeLayout = sys::NativeProcessImageLayout;

// Encodes text as UTF-16LE bytes to be written straight into the fake image, whatever the size of
// wchar_t.
std::vector<std::uint8_t> Utf16(std::wstring_view text)
{
    return sys::WideToUtf16Le(text);
}

// Where NativeWithCommandLine puts the process parameters.
std::uint64_t NativeParameters()
{
    // A 64-bit build uses the 64-bit layout's parameters address, a 32-bit build the 32-bit one.
    return sizeof(void*) == 8 ? Image::kParameters64 : Image::kParameters;
}

// A process of the build's own pointer size whose environment block sits at the
// default address of its layout, as before address randomisation.
void NativeImageAtDefaultAddress(sys::FakeProcess& p, std::wstring_view commandLine)
{
    // Builds the native image, then copies its environment block to the layout's default address
    // and unmaps the original. Only a reader that tries the default address can still find the
    // command line.
    p.SetNativeCommandLine(commandLine);
    std::vector<std::uint8_t> block(NativeLayout::kEnvironmentBlockSize);
    // A short read here would make the copied block incomplete, so the helper stops instead.
    ASSERT_EQ(p.image.Read(p.image.EnvironmentBlock(), block.data(), block.size()), block.size());
    p.image.Unmap(p.image.EnvironmentBlock(), block.size());
    p.image.Write(NativeLayout::kDefaultEnvironmentBlock, block);
}

// A 32-bit process on a 64-bit system: its 64-bit image, which the basic information
// names, and its 32-bit image, which the WOW64 information names.
Image TwoViews(std::wstring_view view32, std::wstring_view view64)
{
    // The 64-bit image is the base. The 32-bit image's environment block and parameters are copied
    // over it at their 32-bit addresses, up to 0x400 bytes each.
    Image image = Image::WithCommandLine64(view64);
    const Image image32 = Image::WithCommandLine(view32);
    for (const std::uint64_t address : {std::uint64_t{Image::kEnvironmentBlock}, std::uint64_t{Image::kParameters}}) {
        std::vector<std::uint8_t> bytes(0x400);
        // Trimmed to the bytes actually read, so Write never copies unread zeros into the image.
        bytes.resize(image32.Read(address, bytes.data(), bytes.size()));
        image.Write(address, bytes);
    }
    // The WOW64 information points at the copied 32-bit block, which is where a 32-bit read
    // begins.
    image.SetWow64EnvironmentBlock(Image::kEnvironmentBlock);
    return image;
}

class Details : public EngineTest {
protected:
    // The one process's record after a walk with the options given.
    Seen WalkOne(std::uint32_t options, std::int32_t method = EnumMethod::Psapi)
    {
        // Stays default-constructed if the walk finds nothing; the EXPECT above has already
        // recorded that failure.
        Seen result;
        {
            // The engine sits in an inner scope so that it is destroyed before ExpectAllReleased
            // checks handles and libraries.
            CKestrove engine;
            engine.ChooseBackEnd(method);
            engine.SetOption(options, 1);
            const std::vector<Seen> seen = Walk(engine);
            EXPECT_EQ(seen.size(), 1u);
            if (!seen.empty()) {
                result = seen[0];
            }
        }
        ExpectAllReleased();
        return result;
    }
};

struct CommandLineCase {
    const char* what;
    std::function<void(sys::CFakeSystem&, sys::FakeProcess&)> script;
    bool expected;
    std::wstring text;
};

TEST_F(Details, CommandLines)
{
    const std::wstring quoted = L"\"C:\\Program Files\\Vendor\\agent.exe\" --service";
    // Each case scripts one fake process and states whether a command line is expected and what
    // its text is.
    const CommandLineCase cases[] = {
        {"quoted path with an argument",
         [&](sys::CFakeSystem&, sys::FakeProcess& p) { p.SetCommandLine(quoted); }, true, quoted},
        {"characters beyond the basic plane",
         [](sys::CFakeSystem&, sys::FakeProcess& p) { p.SetCommandLine(L"C:\\\u00dcber\\app.exe \U0001F600"); }, true,
         L"C:\\\u00dcber\\app.exe \U0001F600"},
        {"empty command line", [](sys::CFakeSystem&, sys::FakeProcess& p) { p.SetCommandLine(L""); }, true, L""},
        {"text stops at its first zero",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"ab");
             p.image.Write(Image::kCommandLineText, Utf16(std::wstring(L"ab\0cd", 5)));
             // A maximum length of 10 bytes covers all five characters of "ab\0cd". Reading stops
             // at the zero, giving "ab".
             p.image.WriteU16(Image::kParameters + Layout::kCommandLineMaximumLengthOffset, 10);
         },
         true, L"ab"},
        {"no terminator within the maximum length",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcdefgh");
             // A maximum length of 8 bytes is four UTF-16 characters with no zero among them, so
             // the text is cut to "abcd".
             p.image.WriteU16(Image::kParameters + Layout::kCommandLineMaximumLengthOffset, 8);
         },
         true, L"abcd"},
        {"the maximum length, not the length, is read",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcdefgh");
             // The length field says 2 bytes, yet all eight characters come back, because only the
             // maximum length bounds the read.
             p.image.WriteU16(Image::kParameters + Layout::kCommandLineLengthOffset, 2);
         },
         true, L"abcdefgh"},
        {"text shorter than the maximum length is readable",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abc");
             // The terminator after "abc" (bytes 6 and 7) is unmapped while the maximum length is
             // 40. The readable part alone still gives "abc".
             p.image.Unmap(Image::kCommandLineText + 6, 2);
             p.image.WriteU16(Image::kParameters + Layout::kCommandLineMaximumLengthOffset, 40);
         },
         true, L"abc"},
        {"odd number of bytes read keeps whole characters",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcd");
             // From byte 7 on nothing is readable. Seven bytes hold three whole characters, and
             // the odd byte is dropped.
             p.image.Unmap(Image::kCommandLineText + 7, 3);
         },
         true, L"abc"},
        {"a single byte read is no character",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcd");
             // Only byte 0 is readable, less than one character, so the process gets no command
             // line at all.
             p.image.Unmap(Image::kCommandLineText + 1, 9);
         },
         false, L""},
        {"maximum length 0",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcd");
             // A maximum length of 0 gives no command line rather than an empty one.
             p.image.WriteU16(Image::kParameters + Layout::kCommandLineMaximumLengthOffset, 0);
         },
         false, L""},
        {"text unreadable",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcd");
             p.image.Unmap(Image::kCommandLineText, 10);
         },
         false, L""},
        {"nothing readable", [](sys::CFakeSystem&, sys::FakeProcess&) {}, false, L""},
        // A short read of the environment block or of the parameters must not be used:
        // where the missing bytes were zero, the address would point at a decoy.
        {"environment block read short",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"real");
             // The environment block is unmapped from byte 18, so the pointer to the parameters is
             // only partly read. Decoy parameters are placed at address 0.
             p.image.Unmap(Image::kEnvironmentBlock + 18, 0x100);
             Image decoy = Image::WithCommandLine(L"decoy");
             std::vector<std::uint8_t> parameters(Layout::kParametersSize);
             decoy.Read(Image::kParameters, parameters.data(), parameters.size());
             p.image.Write(0, parameters);
         },
         false, L""},
        {"parameters read short",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetCommandLine(L"real");
             // The parameters are unmapped from byte 70 onwards. Decoy text sits at the
             // command-line address with its upper bits cleared, which is what a partly read
             // pointer would reach.
             p.image.Unmap(Image::kParameters + 70, 0x100);
             p.image.Write(Image::kCommandLineText & 0xFFFF, Utf16(std::wstring(L"decoy\0", 6)));
         },
         false, L""},
        {"system major version 4",
         [](sys::CFakeSystem& fake, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcd");
             // Major version 4 gives no command line, while version 5 in the next case reads it.
             fake.Core().SetVersion(4, 0, 1381);
         },
         false, L""},
        {"system major version 5",
         [](sys::CFakeSystem& fake, sys::FakeProcess& p) {
             p.SetCommandLine(L"abcd");
             fake.Core().SetVersion(5, 0, 2195);
         },
         true, L"abcd"},
        // Without the native query a build cannot tell a 32-bit process from one of its
        // own pointer size: it tries the default address in its own layout.
        {"native query missing, environment block at the default address",
         [](sys::CFakeSystem& fake, sys::FakeProcess& p) {
             // Here only the function is removed. The next case removes the whole library, and
             // both count as the native query being missing.
             fake.Core().RemoveFunction(L"ntdll", "NtQueryInformationProcess");
             NativeImageAtDefaultAddress(p, L"old system");
         },
         true, L"old system"},
        {"native query missing, environment block elsewhere",
         [](sys::CFakeSystem& fake, sys::FakeProcess& p) {
             fake.Core().RemoveLibrary(L"ntdll");
             p.SetNativeCommandLine(L"abcd");
         },
         false, L""},
        {"native query fails, environment block at the default address",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             // The query exists but fails. The fallback to the default address is still taken.
             p.basicInformation = false;
             NativeImageAtDefaultAddress(p, L"query failed");
         },
         true, L"query failed"},
        // On a 64-bit build its addresses lie above 4 GiB: read with 32-bit offsets or
        // cut to 32 bits, they reach nothing.
        {"a process of the build's own pointer size",
         [&](sys::CFakeSystem&, sys::FakeProcess& p) { p.SetNativeCommandLine(quoted); }, true, quoted},
        {"a process of the build's own pointer size, no terminator within the maximum length",
         [](sys::CFakeSystem&, sys::FakeProcess& p) {
             p.SetNativeCommandLine(L"abcdefgh");
             // A maximum length of 6 bytes is three characters, giving "abc", read with the native
             // layout's offsets.
             p.image.WriteU16(NativeParameters() + NativeLayout::kCommandLineMaximumLengthOffset, 6);
         },
         true, L"abc"},
        // A 32-bit process holds a 64-bit environment block too (on a 64-bit system);
        // its command line is read through the 32-bit one, as a 32-bit build sees it.
        {"a 32-bit process is read through its 32-bit environment block",
         [](sys::CFakeSystem&, sys::FakeProcess& p) { p.image = TwoViews(L"32-bit view", L"64-bit view"); }, true,
         L"32-bit view"},
    };
    for (const CommandLineCase& c : cases) {
        // Every case runs under both back ends, each on a fresh fake system, so no state carries
        // over between runs.
        for (std::int32_t method : {EnumMethod::Psapi, EnumMethod::Toolhelp}) {
            sys::CFakeSystem fake;
            sys::FakeProcess& p = fake.Processes().Add(40, L"C:\\app.exe");
            c.script(fake, p);
            sys::CScopedSystem scope(fake);
            {
                CKestrove engine;
                engine.ChooseBackEnd(method);
                engine.SetOption(EngineOption::CommandLine, 1);
                const std::vector<Seen> seen = Walk(engine);
                ASSERT_EQ(seen.size(), 1u) << c.what;
                EXPECT_EQ(seen[0].hasCommandLine, c.expected) << c.what << " " << method;
                EXPECT_EQ(seen[0].commandLine, c.text) << c.what << " " << method;
            }
            // Every handle opened while reading the details is closed once the engine is gone,
            // including in the failing cases.
            EXPECT_EQ(fake.Processes().OpenHandleCount(), 0u) << c.what;
        }
    }
}

// Wine 8 reports a 32-bit process to a 64-bit caller with a flag, not the address of
// its 32-bit environment block, which lies in the page after its 64-bit one.
TEST_F(Details, AWow64FlagWithoutAnAddressMeansTheBlockInTheNextPage)
{
    // The skip message is shown in the test output.
    if (sizeof(void*) != 8) {
        GTEST_SKIP() << "only a 64-bit build asks for the WOW64 information";
    }
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app32.exe");
    p.image = TwoViews(L"32-bit view", L"64-bit view");
    std::vector<std::uint8_t> block32(Layout::kEnvironmentBlockSize);
    ASSERT_EQ(p.image.Read(Image::kEnvironmentBlock, block32.data(), block32.size()), block32.size());
    // The 32-bit block is copied one page past the 64-bit block and unmapped at its usual address.
    // The WOW64 value is then set to 1, a flag rather than an address, so only the next-page rule
    // can find the block.
    p.image.Write(Image::kEnvironmentBlock64 + 0x1000, block32);
    p.image.Unmap(Image::kEnvironmentBlock, block32.size());
    p.image.SetWow64EnvironmentBlock(1);
    const Seen seen = WalkOne(EngineOption::CommandLine);
    EXPECT_TRUE(seen.hasCommandLine);
    EXPECT_EQ(seen.commandLine, L"32-bit view");
}

TEST_F(Details, CommandLineOnlyWithItsOption)
{
    Processes().Add(40, L"C:\\app.exe").SetCommandLine(L"app.exe /x");
    // The other options, even all together, never produce a command line.
    EXPECT_FALSE(WalkOne(EngineOption::Owner | EngineOption::Modules | EngineOption::VersionInfo).hasCommandLine);
    EXPECT_EQ(WalkOne(EngineOption::CommandLine).commandLine, L"app.exe /x");
}

struct OwnerCase {
    const char* what;
    std::function<void(sys::FakeProcess&)> script;
    std::wstring account;
};

TEST_F(Details, Owner)
{
    // Each case is run with the Owner option on and off. With the option off, the account is empty
    // whatever the script did.
    const OwnerCase cases[] = {
        {"local system", [](sys::FakeProcess& p) { p.account = L"SYSTEM"; }, L"SYSTEM"},
        {"user of a domain",
         [](sys::FakeProcess& p) {
             p.account = L"alice";
             p.domain = L"CONTOSO";
         },
         L"alice"},
        {"token cannot be opened",
         [](sys::FakeProcess& p) {
             p.account = L"SYSTEM";
             p.tokenOpens = false;
         },
         L""},
        {"token user unreadable",
         [](sys::FakeProcess& p) {
             p.account = L"SYSTEM";
             p.tokenReadable = false;
         },
         L""},
        {"account not mapped", [](sys::FakeProcess& p) { p.account.clear(); }, L""},
        {"account too long for the record", [](sys::FakeProcess& p) { p.account = std::wstring(256, L'a'); }, L""},
        {"longest account that fits", [](sys::FakeProcess& p) { p.account = std::wstring(255, L'b'); },
         std::wstring(255, L'b')},
        {"domain too long", [](sys::FakeProcess& p) {
             p.account = L"bob";
             // A 255-character domain leaves the account empty, though the account name itself is
             // short.
             p.domain = std::wstring(255, L'D');
         },
         L""},
    };
    for (const OwnerCase& c : cases) {
        for (int on : {1, 0}) {
            sys::CFakeSystem fake;
            sys::FakeProcess& p = fake.Processes().Add(40, L"C:\\app.exe");
            c.script(p);
            sys::CScopedSystem scope(fake);
            {
                CKestrove engine;
                engine.ChooseBackEnd(EnumMethod::Psapi);
                engine.SetOption(EngineOption::Owner, on);
                const std::vector<Seen> seen = Walk(engine);
                ASSERT_EQ(seen.size(), 1u);
                EXPECT_EQ(seen[0].account, on ? c.account : L"") << c.what << " option " << on;
            }
            // Token and process handles are all closed with no double close, including when
            // opening or reading the token fails.
            EXPECT_EQ(fake.Processes().OpenHandleCount(), 0u) << c.what;
            EXPECT_EQ(fake.Processes().BadCloseCount(), 0) << c.what;
        }
    }
}

TEST_F(Details, TimesAreReadWhateverTheOptions)
{
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    p.creationTime = Time(0x11111111, 0x01d00000);
    p.exitTime = Time(0);
    p.kernelTime = Time(300);
    p.userTime = Time(400);
    // Options 0: the times are filled all the same.
    const Seen seen = WalkOne(0);
    EXPECT_EQ(seen.creation.dwLowDateTime, 0x11111111u);
    EXPECT_EQ(seen.creation.dwHighDateTime, 0x01d00000u);
    EXPECT_EQ(seen.kernel.dwLowDateTime, 300u);
    EXPECT_EQ(seen.user.dwLowDateTime, 400u);
}

TEST_F(Details, EachItemIsReadOnItsOwn)
{
    // The command line fails; the owner and the times are still read.
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    p.account = L"SYSTEM";
    p.creationTime = Time(7);
    // No command line was scripted, so that item fails while the owner and the creation time are
    // still filled.
    const Seen seen = WalkOne(EngineOption::CommandLine | EngineOption::Owner);
    EXPECT_FALSE(seen.hasCommandLine);
    EXPECT_EQ(seen.account, L"SYSTEM");
    EXPECT_EQ(seen.creation.dwLowDateTime, 7u);
}

TEST_F(Details, ReadProcessDetailsOnAnOpenHandle)
{
    sys::FakeProcess& p = Processes().Add(40, L"C:\\app.exe");
    p.account = L"NETWORK SERVICE";
    p.SetCommandLine(L"svchost.exe -k netsvcs");
    p.userTime = Time(12);
    {
        CKestrove engine;
        engine.SetOption(EngineOption::CommandLine | EngineOption::Owner, 1);
        // The test opens the handle itself, with query and memory-read rights.
        HANDLE process = sys::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, 40);
        ASSERT_NE(process, nullptr);
        CKestrove::CProcessEntry record;
        engine.ReadProcessDetails(process, record);
        ASSERT_NE(record.commandLine, nullptr);
        EXPECT_STREQ(record.commandLine.get(), L"svchost.exe -k netsvcs");
        EXPECT_EQ(Text(record.accountName), L"NETWORK SERVICE");
        EXPECT_EQ(record.userTime.dwLowDateTime, 12u);
        // The engine does not close a handle it was given.
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::Process), 1u);
        EXPECT_EQ(Processes().OpenHandleCount(sys::FakeHandleKind::Token), 0u);
        // The test closes its own handle before ExpectAllReleased checks that nothing is left.
        sys::CloseHandle(process);
    }
    ExpectAllReleased();
}

}  // namespace
