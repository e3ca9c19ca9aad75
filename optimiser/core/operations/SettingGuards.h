#pragma once
// Scoped switches of process-wide settings: the value is set for the life of
// the guard and the previous one restored on every exit, exceptions included.
#include "settings/Settings.h"

#include <array>

namespace tsnx {

class BoolSettingSwitch {
public:
    BoolSettingSwitch(int id, bool value) : id_(id), saved_(getBoolSetting(id)->value) { setBoolSetting(id, value); }
    ~BoolSettingSwitch() { setBoolSetting(id_, saved_); }
    BoolSettingSwitch(const BoolSettingSwitch&) = delete;
    BoolSettingSwitch& operator=(const BoolSettingSwitch&) = delete;

private:
    int id_;
    bool saved_;
};

class DoubleSettingSwitch {
public:
    DoubleSettingSwitch(int id, double value) : id_(id), saved_(getDoubleSetting(id)->value) {
        setDoubleSetting(id, value);
    }
    ~DoubleSettingSwitch() { setDoubleSetting(id_, saved_); }
    DoubleSettingSwitch(const DoubleSettingSwitch&) = delete;
    DoubleSettingSwitch& operator=(const DoubleSettingSwitch&) = delete;

private:
    int id_;
    double saved_;
};

// Switches off the four decimation settings that keep UVs, tiled UVs,
// material borders and topology.
class PreservationSettingsOff {
public:
    PreservationSettingsOff();
    ~PreservationSettingsOff();
    PreservationSettingsOff(const PreservationSettingsOff&) = delete;
    PreservationSettingsOff& operator=(const PreservationSettingsOff&) = delete;

private:
    std::array<bool, 4> saved_{};
};

} // namespace tsnx
