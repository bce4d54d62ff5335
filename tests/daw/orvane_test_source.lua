ardour { ["type"] = "dsp", name = "Orvane Test Source", category = "Utility", license = "MIT",
         author = "TIRREL Audio", description = "A repeatable test signal for the DAW tests: its samples depend only on the transport position." }

function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end

-- A low tone, a high tone and a decaying burst every 4096 samples, so that the
-- saturation, the equaliser and the compressor all have work. The right channel
-- (on a stereo track) carries the same mix a little lower and delayed, so that
-- the stereo stage has a side signal.
local function sample (n)
  local t = n / 48000
  local burst = math.exp (-(n % 4096) / 400)
  return 0.4 * math.sin (2 * math.pi * 110 * t) + 0.2 * math.sin (2 * math.pi * 3300 * t)
       + 0.3 * burst * math.sin (2 * math.pi * 700 * t)
end

function dsp_run (ins, outs, n_samples)
  local position = Session:transport_sample ()
  local rolling = Session:transport_rolling ()
  for c = 1, #outs do
    local o = outs[c]:array ()
    for i = 1, n_samples do
      if rolling then
        o[i] = c == 1 and sample (position + i - 1) or 0.7 * sample (position + i - 25)
      else
        o[i] = 0
      end
    end
  end
end
