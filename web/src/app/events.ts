// Window events that one feature sends and another hears.

// The microphone's levels as the page measures them ({ detail: number[] }), for the bar's meter.
export const MIC_LEVEL_EVENT = 'mic-level';
