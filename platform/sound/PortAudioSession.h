#pragma once
// Pairs Pa_Initialize with Pa_Terminate. Before initialising it keeps ALSA's and JACK's
// console noise (dozens of lines about missing cards and servers) off the terminal and
// stops JACK from launching a server of its own. A fresh session rescans the devices.

class TPortAudioSession {
public:
    TPortAudioSession(); // throws Exception with PortAudio's own message
    ~TPortAudioSession();
    TPortAudioSession(const TPortAudioSession&) = delete;
    TPortAudioSession& operator=(const TPortAudioSession&) = delete;
};
