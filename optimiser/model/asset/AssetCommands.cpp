// The bodies of the flatten command (the mode words and the automatic
// choice) and of the scale command.
#include "asset/Asset.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"

#include <locale>

namespace tsnx {

// Returns false only for an unknown word, and mode then keeps its old value. The match is
// case-sensitive, so "Full" is not accepted for "full".
bool parseFlattenMode(const Asset& asset, const std::string& text, std::int32_t& mode, bool preferMaterial) {
    struct Word {
        const char* text;
        std::int32_t mode;
        const char* message;
    };
    static const Word words[] = {
        {"transforms", FlattenTransforms, "Flattening mesh transformations."},
        {"byopacity", FlattenByOpacity, "Performing flattening by opacity."},
        {"bymaterial", FlattenByMaterial, "Performing flattening by material."},
        {"full", FlattenFull, "Performing full flattening."},
        {"fullkeepalpha", FlattenFullKeepAlpha, "Performing full flattening, keeping alpha."},
    };
    if (text == "none") {
        mode = FlattenNone;
        logWarning(2) << "Flattening mode set to 'none', skipping flattening" << std::endl;
        return true;
    }
    for (const Word& word : words) {
        if (text == word.text) {
            mode = word.mode;
            logInfo(3) << word.message << std::endl;
            return true;
        }
    }
    if (text != "auto") return false;
    // One non-empty animation is enough to turn automatic flattening off. The explicit words have
    // returned before this test, so they set their mode for an animated asset too.
    for (const Animation& animation : asset.animations) {
        if (!animation.empty()) {
            mode = FlattenNone;
            logInfo(3) << "Skipping flattening to preserve animations." << std::endl;
            return true;
        }
    }
    mode = preferMaterial ? FlattenByMaterial : FlattenByOpacity;
    logInfo(3) << (preferMaterial ? "Performing flattening by material." : "Performing flattening by opacity.")
               << std::endl;
    return true;
}

tsn::Status flattenAsset(Asset& asset, const std::string& text, const FlattenOptions& options) {
    std::string word = text;
    // The word "auto" defers to the setting, which is lower-cased to suit the case-sensitive
    // match; text given directly is not. If the setting itself says "auto", that word goes on to
    // parseFlattenMode, which then decides from the animations and the preserve-UVs setting.
    if (word == "auto") {
        word = getStringSetting(StringSettingId::FlatteningMode)->value;
        const auto& facet = std::use_facet<std::ctype<char>>(std::locale());
        for (char& c : word) c = facet.tolower(c);
    }
    std::int32_t mode = FlattenNone;
    if (!parseFlattenMode(asset, word, mode, getBoolSetting(BoolSettingId::DecimationPreserveUVs)->value)) {
        return tsn::Status(4, "Invalid flatten mode.");
    }
    asset.flatten(mode, options);
    return tsn::Status();
}

// On failure factor is left untouched and the asset is not scaled. On success factor holds the
// value that was applied.
tsn::Status scaleAsset(Asset& asset, const std::string& text, double& factor) {
    const bool percent = !text.empty() && text.back() == '%';
    double number = 0;
    // The percent sign is cut off before parsing, so "50%" is read as 50 and becomes the factor
    // 0.5, while "50" stays 50.
    if (!tsnio::utils::parseDouble(percent ? std::string_view(text).substr(0, text.size() - 1) : text, number)) {
        return tsn::Status(1, "Scale parameter should be a number.");
    }
    factor = percent ? number / 100 : number;
    asset.scale(factor);
    return tsn::Status();
}

// For callers that do not need the parsed factor.
tsn::Status scaleAsset(Asset& asset, const std::string& text) {
    double factor = 0;
    return scaleAsset(asset, text, factor);
}

} // namespace tsnx
