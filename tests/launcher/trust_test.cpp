// The trust check of update programs on fixtures signed at build time: each
// refusal (unsigned, tampered, foreign, self-signed, expired, wrong usage, no
// pin) and the held file that nobody can change while it is checked and run.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "base/dupdtrust.h"

namespace {

using namespace kevra;

// Puts the fixture path on drive Z: and turns every '/' into '\\'.
std::string Fixture(const std::string& name)
{
    std::string path = "Z:" KS_UPD_FIXTURES "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The first line of the .pin file is parsed; a missing file gives an empty string. `pinned` is
// whatever DupdParsePin returns.
DupdSettings PinOf(const std::string& signer)
{
    std::ifstream file(Fixture(signer + ".pin"));
    std::string hex;
    std::getline(file, hex);
    DupdSettings settings;
    settings.pinned = DupdParsePin(hex.c_str(), settings.pin);
    return settings;
}

// The file is held open during the check; a file that cannot be opened reaches DupdVerify as
// INVALID_HANDLE_VALUE, which the missing.upd case expects to give DUPD_UNREADABLE.
DupdTrust Check(const std::string& name, const DupdSettings& settings)
{
    const std::string path = Fixture(name);
    HANDLE held = DupdOpenHeld(path.c_str());
    const DupdTrust result = DupdVerify(held, path.c_str(), settings);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return result;
}

TEST(UpdateTrust, OnlyTheProgramsOfThePinnedValidCodeSigningSignerPass)
{
    const struct {
        const char* file;
        // The same certificate can be pinned or not, so one file can pass under one pin and fail
        // under another.
        const char* pin;  // the signer whose thumbprint is configured
        DupdTrust expected;
    } cases[] = {
        {"121.upd", "signer", DUPD_TRUSTED},
        {"122.upd", "signer", DUPD_TRUSTED},
        {"unsigned.upd", "signer", DUPD_UNSIGNED},
        {"tampered-image.upd", "signer", DUPD_BAD_DIGEST},
        {"tampered-sig.upd", "signer", DUPD_BAD_SIGNATURE},
        {"foreign.upd", "signer", DUPD_NOT_PINNED},
        {"selfsigned.upd", "signer", DUPD_NOT_PINNED},
        {"expired.upd", "signer", DUPD_NOT_PINNED},
        {"nousage.upd", "signer", DUPD_NOT_PINNED},
        {"121.upd", "foreign", DUPD_NOT_PINNED},
        // Pinned, and still refused by the checks of our own: Wine's
        // WinVerifyTrust accepts these signers.
        {"expired.upd", "expired", DUPD_NOT_VALID_NOW},
        {"nousage.upd", "nousage", DUPD_NOT_CODE_SIGNING},
        // A self-signed signer that is pinned is a private signer.
        {"selfsigned.upd", "selfsigned", DUPD_TRUSTED},
        {"missing.upd", "signer", DUPD_UNREADABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " pinned " + c.pin);
        const DupdSettings settings = PinOf(c.pin);
        // Every pin must parse, so a refusal comes from the file and not from an empty pin.
        ASSERT_TRUE(settings.pinned);
        // The second Check runs only when the expectation fails, to show the outcome as text.
        EXPECT_EQ(Check(c.file, settings), c.expected) << DupdTrustText(Check(c.file, settings));
    }
}

TEST(UpdateTrust, WithoutAPinNothingPasses)
{
    // Default settings carry no pin, so even a correctly signed program gets DUPD_NO_PIN.
    DupdSettings none;
    EXPECT_EQ(Check("121.upd", none), DUPD_NO_PIN);
}

TEST(UpdateTrust, AHeldFileCannotBeWrittenReplacedOrDeletedButCanBeRun)
{
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string held = std::string(temp) + "ks_trust_held.upd";
    const std::string other = std::string(temp) + "ks_trust_other.upd";
    ASSERT_TRUE(CopyFileA(Fixture("121.upd").c_str(), held.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(Fixture("unsigned.upd").c_str(), other.c_str(), FALSE));

    HANDLE file = DupdOpenHeld(held.c_str());
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DupdVerify(file, held.c_str(), PinOf("signer")), DUPD_TRUSTED);

    const DWORD anyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Even asking for every sharing mode, a writer is refused while the file is held.
    EXPECT_EQ(CreateFileA(held.c_str(), GENERIC_WRITE, anyShare, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileExA(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(CopyFileA(other.c_str(), held.c_str(), FALSE));
    EXPECT_FALSE(DeleteFileA(held.c_str()));
    EXPECT_FALSE(MoveFileA(held.c_str(), (held + ".moved").c_str()));

    // A process still starts from the held file.
    std::string line = "\"" + held + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The program writes "ver" and "run.log" beside itself, here in the temp folder; they are
    // removed at the end.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, temp, &startup, &process));
    // Waits at most 30 s; the result is not checked, since starting the process is what is tested.
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // Once the hold is closed, the delete succeeds, which shows that the earlier refusals came
    // from the hold.
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(held.c_str()));
    DeleteFileA(other.c_str());
    DeleteFileA((std::string(temp) + "ver").c_str());
    DeleteFileA((std::string(temp) + "run.log").c_str());
}

}  // namespace
