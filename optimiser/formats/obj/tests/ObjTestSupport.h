#pragma once
// Helpers of the OBJ tests: importing OBJ and MTL texts with the fixture
// folder as the texture folder, and the captured log of the import.
#include "obj/ObjFormat.h"
#include "settings/Settings.h"
#include "testsupport/CapturedLog.h"

#include <sstream>
#include <string>

namespace tsnx::test {

inline const std::string kObjData = TSN_OBJ_TEST_DATA;

struct ObjImport {
    bool ok = false;
    Asset asset;
    std::string log;
};

inline ObjImport importObjText(const std::string& obj, const std::string& mtl) {
    ObjImport result;
    CapturedLog log;
    std::istringstream in(obj);
    MtlTextReader materials(mtl);
    result.ok = importOBJ(in, materials, kObjData + "/", result.asset);
    result.log = log.text();
    return result;
}

inline std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace tsnx::test

namespace tsnx::test {

// Sets a setting for the life of the object, then restores it.
template <typename Setting, typename Value>
class SettingScope {
public:
    SettingScope(Setting* setting, Value value) : setting_(setting), saved_(setting->value) { setting->value = value; }
    ~SettingScope() { setting_->value = saved_; }
    SettingScope(const SettingScope&) = delete;
    SettingScope& operator=(const SettingScope&) = delete;

private:
    Setting* setting_;
    Value saved_;
};

} // namespace tsnx::test
