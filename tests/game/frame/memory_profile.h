// An ini profile in memory for the configuration's tests and fuzzer: files
// of sections of keys (names compared ignoring ASCII case, as the ini
// functions compare them), numbers read with the ini store's own reader.
#ifndef KS_TESTS_GAME_FRAME_MEMORY_PROFILE_H
#define KS_TESTS_GAME_FRAME_MEMORY_PROFILE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "base/dprofiletext.h"
#include "game/frame/config.h"

class CMemoryProfile : public CConfigProfile {
public:
    // file -> section -> key -> text, all names folded to lower case.
    using Store = std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>;
    static Store& Files()
    {
        static Store files;
        return files;
    }
    static bool& Refuse()
    {
        static bool refuse = false;
        return refuse;
    }
    static std::unique_ptr<CConfigProfile> Make() { return std::make_unique<CMemoryProfile>(); }
    static std::string Fold(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    }
    // Parses ini text ("[Section]" lines and "key=value" lines) into the file.
    static void Load(const std::string& file, const std::string& text)
    {
        auto& sections = Files()[Fold(file)];
        std::string section;
        size_t at = 0;
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line[0] == '[') {
                section = Fold(line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1));
            } else if (size_t eq = line.find('='); eq != std::string::npos) {
                sections[section][Fold(line.substr(0, eq))] = line.substr(eq + 1);
            }
        }
    }

    bool Open(const char* file, const char* section) override
    {
        if (Refuse() || !file_.empty())
            return false;
        file_ = Fold(file);
        section_ = Fold(section);
        return true;
    }
    void Close() override { file_.clear(); }
    int32_t ReadInt(const char* key, int32_t defaultValue) override
    {
        auto& keys = Files()[file_][section_];
        auto found = keys.find(Fold(key));
        return found == keys.end() ? defaultValue : kevra::DProfileTextToInt(found->second.c_str());
    }
    std::string ReadText(const char* key, const char* defaultValue) override
    {
        auto& keys = Files()[file_][section_];
        auto found = keys.find(Fold(key));
        return found == keys.end() ? std::string(defaultValue) : found->second;
    }
    bool WriteInt(const char* key, int32_t value) override
    {
        if (file_.empty())
            return false;
        Files()[file_][section_][Fold(key)] = std::to_string(value);
        return true;
    }

private:
    std::string file_, section_;
};

#endif
