// The overlay bar's update control.
export { Updater } from './Updater';
