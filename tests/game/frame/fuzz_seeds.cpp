// Seeds of the game data fuzzers (native build): writes a few well-formed
// inputs of one fuzzer into the corpus folder given as the argument.
//   fuzz_prop_seeds, fuzz_skin_seeds: prop text lines and skins;
//   fuzz_config_seeds: ini texts (the game's and the session layer's sections).
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    std::vector<std::string> seeds;
#ifdef KS_SEEDS_CONFIG
    seeds = {"[Video]\nFlags=1\n", "[Video]\r\nFlags=3\r\n[Joypad0]\r\nDevice=0\r\nFront=4\r\nBack=x\r\n",
             "[Joypad3]\nDevice=-7\nSpecial=99999999999\n[joypad1]\njump=5\n",
             "[Net]\nTransport=2\nFirstPort=2302\nLastPort=2400\nSilenceSeconds=30\n[Lobby]\nHost=127.0.0.1\n",
             "[net]\r\ntransport=-1\r\nFirstPort=70000\r\nLastPort=1\r\nSilenceSeconds=4\r\n",
             "[Net]\nFirstPort=0\nLastPort=65535\nSilenceSeconds=601\nTransport=3\n[Video]\nFlags=-2147483648\n"};
#else
    std::string prefix = KS_SEEDS_PROP ? "\x80" : "";  // the prop fuzzer's first byte is the buffer size
    seeds = {
        prefix + "@sysinfo title=\"\x83\x65\x83\x58\x83\x67\" ver=205\n@mouse file=a level=250\n",
        prefix + "  @font name = \"\x82\x6c\x82\x72\x81\x40\x83\x53\" size=12 fh=14\n; note @ui level=1\n",
        prefix + "@windowframe file=a file2=b lefttop=\"0 0 8 20\" panel=\"8 20 16 12\" margin=\"2 2 2 2\"\n"
                 "@windowtitle color=\"1 0.5 0 1\" pos=\"8 3\"\n",
        prefix + "@edit charcolor=\"0 0 0 1\" caretblink=30 v=\\\"x a=\"open\n@btn normal=data/sys/c lefttop=1 2 3 4\n",
        prefix + "@s \x83\x5c\x95\x5c=\x83\x40 k=ab\\\n@s x=\x83",
    };
#endif
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
            std::fclose(f);
        }
    }
    return 0;
}
