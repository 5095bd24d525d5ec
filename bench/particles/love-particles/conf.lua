-- No sound: the benchmark machine has no audio device.
function love.conf(t)
  t.modules.audio = false
  t.modules.sound = false
  t.window.vsync = 0
end
