// The live copilot: transcript, turns, triaged answers, quick actions, chat.
export {};
