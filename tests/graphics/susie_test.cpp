// Susie plug-ins under Wine: the folder scan and its log lines, the order in
// which plug-ins are asked, the MacBinary offset, the padded header of a
// short file, and the BGR24 conversion of every layout the test plug-in
// hands back, including hostile headers and short pixel blocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/ddebuglog.h"
#include "graphics/dimgload.h"
#include "graphics/dsusie.h"
#include "tests/base/svc_support.h"

using namespace kevra;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

void WriteDisk(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

void Put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

// A BITMAPINFOHEADER followed by the table bytes.
Bytes Info(int32_t width, int32_t height, uint32_t bits, uint32_t compression, uint32_t clrUsed,
           const Bytes& table) {
    Bytes b;
    Put32(b, 40), Put32(b, uint32_t(width)), Put32(b, uint32_t(height));
    Put16(b, 1), Put16(b, bits);
    Put32(b, compression), Put32(b, 0), Put32(b, 0), Put32(b, 0), Put32(b, clrUsed), Put32(b, 0);
    b.insert(b.end(), table.begin(), table.end());
    return b;
}

// The test plug-in's file: magic, lengths, info, bits.
Bytes PluginFile(const char* magic, const Bytes& info, const Bytes& bits, uint32_t block = 0) {
    Bytes b(magic, magic + 4);
    Put32(b, uint32_t(info.size())), Put32(b, uint32_t(bits.size())), Put32(b, block);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// A folder holding copies of the named plug-in variants, the call log of the
// plug-ins and the debug log; the plug-ins are loaded from it and freed at
// the end.
class SusieFolder {
public:
    explicit SusieFolder(std::initializer_list<const char*> variants) {
        fs::create_directories(dir_ / "spi");
        for (const char* v : variants)
            fs::copy_file(std::string(KS_SUSIE_DIR) + "/" + v + ".spi", dir_ / ("spi/" + std::string(v) + ".spi"));
        calls_ = dir_ / "calls.txt";
        SetEnvironmentVariableA("KS_SUSIE_LOG", calls_.c_str());
        log_.Open((dir_ / "debug.txt").c_str(), DFILE_READ | DFILE_WRITE | DFILE_CREATE | DFILE_NEW);
        g_debugLog.SetFile(log_);
    }
    ~SusieFolder() {
        DSusieExit();
        g_debugLog.Close();
        SetEnvironmentVariableA("KS_SUSIE_LOG", nullptr);
    }
    void Init() { DSusieInitFolder((dir_ / "spi").c_str()); }
    std::string Calls() const { return ReadText(calls_); }
    void ClearCalls() { std::remove(calls_.c_str()); }
    std::string Debug() const { return ReadText(dir_ / "debug.txt"); }
    std::string Path(const char* name) const { return dir_ / name; }
    // The ids of the loaded plug-ins in list order, from the log lines.
    std::vector<std::string> LoadedOrder() const {
        std::vector<std::string> ids;
        std::istringstream in(Debug());
        std::string line;
        while (std::getline(in, line)) {
            const auto end = line.find(".spi\": loaded.");
            if (end == std::string::npos)
                continue;
            const auto slash = line.rfind('/', end);
            ids.push_back(line.substr(slash + 1, end - slash - 1));
        }
        return ids;
    }

private:
    svc::TempDir dir_;
    std::string calls_;
    DFile log_;
};

bool LoadPath(const std::string& path, DMemImage& image) {
    DFile f;
    return f.Open(path.c_str(), DFILE_READ) && DimgLoad(f, image);
}

// BGR of pixel (x, y) of a BGR24 image.
std::vector<int> Bgr(const DMemImage& image, int x, int y) {
    const uint8_t* p = image.GetPixelAddress(x, y);
    return {p[0], p[1], p[2]};
}

}  // namespace

TEST(Susie, ScanLoadsUsablePluginsAndLogsTheOthers) {
    SusieFolder folder({"a", "b", "c", "verspace", "vershort", "noinfo", "nopicture"});
    // Neither a folder named like a plug-in nor a longer extension is loaded.
    fs::create_directories(folder.Path("spi/folder.spi"));
    fs::copy_file(std::string(KS_SUSIE_DIR) + "/a.spi", folder.Path("spi/other.spiold"));
    folder.Init();
    EXPECT_EQ(DSusieGetCount(), 3);
    const std::string log = folder.Debug();
    const std::string base = "[_DSusieInit] \"" + folder.Path("spi/");
    for (const char* id : {"a", "b", "c"})
        EXPECT_NE(log.find(base + id + ".spi\": loaded.\n"), std::string::npos) << id << "\n" << log;
    for (const char* id : {"verspace", "vershort"})
        EXPECT_NE(log.find(base + id + ".spi\": version error.\n"), std::string::npos) << id;
    EXPECT_NE(log.find("[_DSusieInit] can't get \"GetPluginInfo\" in \"" + folder.Path("spi/") +
                       "noinfo.spi\"\n"),
              std::string::npos);
    EXPECT_NE(log.find(base + "nopicture.spi\": can't find functions.\n"), std::string::npos);
    EXPECT_EQ(log.find("folder.spi"), std::string::npos);
    EXPECT_EQ(log.find("other.spiold"), std::string::npos);
    DSusieExit();
    EXPECT_EQ(DSusieGetCount(), 0);
}

TEST(Susie, EveryLayoutBecomesTopDownBgr24) {
    SusieFolder folder({"a"});
    folder.Init();
    ASSERT_EQ(DSusieGetCount(), 1);
    // 8-bit palettised, bottom-up: index = x + 4y, palette entry i = (B i, G 2i, R 255 - i).
    {
        Bytes table;
        for (int i = 0; i < 256; ++i)
            table.push_back(uint8_t(i)), table.push_back(uint8_t(2 * i)),
                table.push_back(uint8_t(255 - i)), table.push_back(0);
        Bytes bits;
        for (int row = 0; row < 3; ++row) {
            const int y = 2 - row;
            for (int x = 0; x < 4; ++x)
                bits.push_back(uint8_t(x + 4 * y + 10));
        }
        const std::string path = folder.Path("p8.kspi");
        WriteDisk(path, PluginFile("KSPI", Info(4, 3, 8, 0, 0, table), bits));
        DMemImage image;
        ASSERT_TRUE(LoadPath(path, image));
        ASSERT_EQ(image.GetFormat(), DPF_BGR24);
        ASSERT_EQ(image.GetWidth(), 4);
        ASSERT_EQ(image.GetHeight(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const int i = x + 4 * y + 10;
                EXPECT_EQ(Bgr(image, x, y), (std::vector<int>{i, (2 * i) & 255, 255 - i}));
            }
    }
    // 32-bit top-down: the fourth byte is dropped.
    {
        Bytes bits;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                bits.push_back(uint8_t(10 * x)), bits.push_back(uint8_t(20 * y + 1)),
                    bits.push_back(uint8_t(x + y + 100)), bits.push_back(0xEE);
        const std::string path = folder.Path("p32.kspi");
        WriteDisk(path, PluginFile("KSPI", Info(3, -2, 32, 0, 0, {}), bits));
        DMemImage image;
        ASSERT_TRUE(LoadPath(path, image));
        ASSERT_EQ(image.GetFormat(), DPF_BGR24);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(Bgr(image, x, y), (std::vector<int>{10 * x, 20 * y + 1, x + y + 100}));
    }
    // 16-bit RGB565 bit fields, bottom-up, rows padded to 4 bytes.
    {
        Bytes masks;
        Put32(masks, 0xF800), Put32(masks, 0x07E0), Put32(masks, 0x001F);
        Bytes bits;
        const uint16_t colours[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
        for (int row = 0; row < 2; ++row) {
            for (int x = 0; x < 3; ++x)
                Put16(bits, colours[1 - row][x]);
            Put16(bits, 0);
        }
        const std::string path = folder.Path("p16.kspi");
        WriteDisk(path, PluginFile("KSPI", Info(3, 2, 16, 3, 0, masks), bits));
        DMemImage image;
        ASSERT_TRUE(LoadPath(path, image));
        EXPECT_EQ(Bgr(image, 0, 0), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(Bgr(image, 1, 0), (std::vector<int>{0, 255, 0}));
        EXPECT_EQ(Bgr(image, 2, 0), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(Bgr(image, 0, 1), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(Bgr(image, 1, 1), (std::vector<int>{0, 0, 0}));
    }
    // A pixel block smaller than the header promises: only what it holds is
    // copied; the rest keeps the section's zeros (palette entry 0).
    {
        Bytes table = {1, 2, 3, 0, 200, 100, 50, 0};
        Bytes bits(4 * 4, 1);  // 4 rows of 4 bytes, every pixel index 1
        const std::string path = folder.Path("short.kspi");
        WriteDisk(path, PluginFile("KSPI", Info(4, 4, 8, 0, 2, table), bits, 8));
        DMemImage image;
        ASSERT_TRUE(LoadPath(path, image));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(Bgr(image, x, y), y >= 2 ? (std::vector<int>{200, 100, 50})
                                                    : (std::vector<int>{1, 2, 3}))
                    << x << "," << y;
    }
}

TEST(Susie, HostileHeadersFailCleanly) {
    SusieFolder folder({"a"});
    folder.Init();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        int32_t w, h;
        uint32_t bits, compression, clrUsed;
        size_t table;
    } cases[] = {
        {4, kMin, 24, 0, 0, 0},      {0x40000001, 1, 32, 0, 0, 0}, {-4, 3, 24, 0, 0, 0},
        {4, 3, 8, 0, 0, 16},         {4, 3, 7, 0, 0, 0},           {4, 3, 8, 1, 0, 1024},
        {70000, 1, 24, 0, 0, 0},     {4, 3, 8, 0, 300, 1024},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::string path = folder.Path(("bad" + std::to_string(index++)).c_str());
        WriteDisk(path, PluginFile("KSPI", Info(c.w, c.h, c.bits, c.compression, c.clrUsed,
                                                Bytes(c.table, 0)),
                                   Bytes(64, 7)));
        DMemImage image;
        EXPECT_FALSE(LoadPath(path, image));
    }
    EXPECT_NE(folder.Debug().find("\": Load Error\n"), std::string::npos);
}

// A 100-byte file is offered as 4096 bytes with zeros behind it; a plug-in
// that takes it behind a MacBinary header gets the data from byte 128 on.
TEST(Susie, PaddedHeaderAndMacBinaryOffset) {
    SusieFolder folder({"a"});
    folder.Init();
    {
        Bytes file(100, 0x5A);
        std::memcpy(file.data(), "XXXX", 4);
        const std::string path = folder.Path("small.bin");
        WriteDisk(path, file);
        DMemImage image;
        EXPECT_FALSE(LoadPath(path, image));
        const std::string calls = folder.Calls();
        EXPECT_NE(calls.find("a IsSupported " + path + " 58585858 nz=100\n"), std::string::npos) << calls;
        // The second question starts 128 bytes in: zeros only.
        EXPECT_NE(calls.find("a IsSupported " + path + " 00000000 nz=0\n"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("GetPicture"), std::string::npos);
    }
    folder.ClearCalls();
    {
        Bytes table = {9, 8, 7, 0};
        Bytes file(128, 0x33);
        const Bytes body = PluginFile("KSPI", Info(1, 1, 8, 0, 1, table), Bytes{0, 0, 0, 0});
        file.insert(file.end(), body.begin(), body.end());
        const std::string path = folder.Path("mac.bin");
        WriteDisk(path, file);
        DMemImage image;
        ASSERT_TRUE(LoadPath(path, image));
        EXPECT_EQ(Bgr(image, 0, 0), (std::vector<int>{9, 8, 7}));
        const std::string calls = folder.Calls();
        EXPECT_NE(calls.find("a GetPicture len=" + std::to_string(body.size()) +
                             " flag=1 first=4b535049\n"),
                  std::string::npos)
            << calls;
    }
}

// The first plug-in in list order that takes a file decodes it; when its
// decoder fails, the load fails and no other plug-in is asked.
TEST(Susie, FirstAcceptingPluginDecides) {
    SusieFolder folder({"a", "b"});
    folder.Init();
    const std::vector<std::string> order = folder.LoadedOrder();
    ASSERT_EQ(order.size(), 2u);
    Bytes table = {1, 1, 1, 0};
    const std::string path = folder.Path("both.bin");
    WriteDisk(path, PluginFile("KSPI", Info(1, 1, 8, 0, 1, table), Bytes{0, 0, 0, 0}));
    DMemImage image;
    const bool loaded = LoadPath(path, image);
    const std::string calls = folder.Calls();
    const std::string first = order[0], second = order[1];
    EXPECT_EQ(loaded, first == "a") << calls;
    EXPECT_NE(calls.find(first + " GetPicture"), std::string::npos) << calls;
    EXPECT_EQ(calls.find(second + " "), std::string::npos) << calls;
}

// A plug-in that takes a file only behind the MacBinary header wins over a
// later one that would take it as it is.
TEST(Susie, OffsetAcceptanceCountsForTheFirstPlugin) {
    SusieFolder folder({"a", "c"});
    folder.Init();
    const std::vector<std::string> order = folder.LoadedOrder();
    ASSERT_EQ(order.size(), 2u);
    Bytes table = {4, 5, 6, 0};
    // "KSPI" at the start for plug-in a, "KSPC" at 128 for plug-in c.
    Bytes file = PluginFile("KSPI", Info(1, 1, 8, 0, 1, table), Bytes{0, 0, 0, 0});
    file.resize(128, 0);
    const Bytes body = PluginFile("KSPC", Info(1, 1, 8, 0, 1, table), Bytes{0, 0, 0, 0});
    file.insert(file.end(), body.begin(), body.end());
    const std::string path = folder.Path("two.bin");
    WriteDisk(path, file);
    DMemImage image;
    ASSERT_TRUE(LoadPath(path, image));
    const std::string calls = folder.Calls();
    if (order[0] == "c") {
        EXPECT_NE(calls.find("c GetPicture len=" + std::to_string(body.size())), std::string::npos) << calls;
        EXPECT_EQ(calls.find("a "), std::string::npos) << calls;
    } else {
        EXPECT_NE(calls.find("a GetPicture len=" + std::to_string(file.size())), std::string::npos) << calls;
        EXPECT_EQ(calls.find("c "), std::string::npos) << calls;
    }
}

// Without plug-ins a file no reader takes ends in the load error line.
TEST(Susie, NoPluginsNoPicture) {
    SusieFolder folder({});
    folder.Init();
    EXPECT_EQ(DSusieGetCount(), 0);
    const std::string path = folder.Path("x.kspi");
    WriteDisk(path, PluginFile("KSPI", Info(1, 1, 24, 0, 0, {}), Bytes{1, 2, 3, 0}));
    DMemImage image;
    EXPECT_FALSE(LoadPath(path, image));
    EXPECT_NE(folder.Debug().find("[DimgLoad] \"" + path + "\": Load Error\n"), std::string::npos);
}
