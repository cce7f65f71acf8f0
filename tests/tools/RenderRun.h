#pragma once

#include <juce_core/juce_core.h>

// dodizu-render run to its end, with what it printed.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

inline Run runRender (const juce::StringArray& arguments, bool stdoutOnly = false)
{
    juce::StringArray command { DODIZU_RENDER };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, stdoutOnly ? juce::ChildProcess::wantStdOut
                                             : juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    Run run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

