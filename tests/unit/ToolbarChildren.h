#pragma once

/** What the toolbar tests share. */
namespace toolbartest
{
    /** The toolbar's children in the order it adds (and draws) them, as child indices. */
    enum Child
    {
        previousPreset,
        nextPreset,
        presetMenu,
        save,
        saveAs,
        reset,
        options,
        advanced,
        channelDown,
        channelUp,
        randomChannel,
        autoChannel,
        channelLabel,
        nameEditor,
        confirm,
        cancel,
        numChildren
    };
}
