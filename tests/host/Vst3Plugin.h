#pragma once

#include "ParameterChanges.h"

#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/base/funknownimpl.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <string>
#include <vector>

// A plug-in instance as a VST3 host on Linux meets it: the built bundle's module, one component
// and its edit controller, initialised, connected and synchronised the way hosts do it.
class Vst3Plugin
{
public:
    Vst3Plugin();
    ~Vst3Plugin();

    static VST3::Hosting::Module& module();
    static const std::string& bundlePath();
    static Steinberg::Vst::HostApplication& hostContext();

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;

    std::vector<char> getState();
    Steinberg::tresult setState (const std::vector<char>& bytes);

    // Prepares stereo 32-bit processing at the given rate and starts it.
    void startProcessing (double sampleRate, int maxBlockSize);

    // Runs one block in place through the component; changes are applied at its start.
    void process (std::vector<float>& left, std::vector<float>& right, ParameterChanges* changes = nullptr);

    // Normalised value of the parameter with this VST3 ID, as the controller reports it.
    double normalised (Steinberg::Vst::ParamID id);

private:
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool processing = false;
};

// VST3 parameter ID of a parameter ID string: the 31-multiplier string hash, top bit cleared.
Steinberg::Vst::ParamID vst3ParamID (const char* id);

std::string toUtf8 (const Steinberg::Vst::TChar* text);
