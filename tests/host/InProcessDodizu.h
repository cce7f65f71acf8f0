#pragma once

#include <memory>
#include <vector>

class DodizuProcessor;

// The same plug-in created directly in this process, to compare with what the built module
// does. Kept free of JUCE and VST3 types so that the two never meet in one source file.
class InProcessDodizu
{
public:
    InProcessDodizu (double sampleRate, int maxBlockSize);
    ~InProcessDodizu();

    void setNormalised (const char* parameterID, float value);
    void setCurrentProgram (int index);
    void process (std::vector<float>& left, std::vector<float>& right);
    std::vector<char> state();

private:
    std::unique_ptr<DodizuProcessor> processor;
};
