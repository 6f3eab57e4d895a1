#pragma once

// One local maximum of the processed spectrum: its channel and the channels its peak spans.
struct CLocalMaxItem {
    int nChannel = 0;
    int nLeft = 0;    // lowest channel of its peak
    int nRight = 0;   // highest channel of its peak
};
