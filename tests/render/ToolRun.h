#pragma once

#include <juce_core/juce_core.h>

namespace tooltest
{
    /** How a run of a command-line tool ended. */
    struct ToolResult
    {
        /** The exit status, or -1 when the tool did not start. */
        int exitCode = -1;

        /** Its standard output and standard error together. */
        juce::String output;
    };

    /** Runs the tool with these arguments, as a user runs it, and waits up to a minute. */
    inline ToolResult runTool (const juce::String& tool, const juce::StringArray& args)
    {
        juce::StringArray command { tool };
        command.addArray (args);

        juce::ChildProcess process;
        ToolResult result;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;

        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        result.exitCode = static_cast<int> (process.getExitCode());
        return result;
    }
}
