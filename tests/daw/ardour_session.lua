-- Drives Ardour's Lua session interpreter for the DAW tests. Everything comes in
-- through the environment:
--   ORVANE_SESSION  folder of the session        ORVANE_RESULTS  file to write results to
--   ORVANE_ACTION   "create" or "reload"        ORVANE_FORMAT   "LV2" or "VST3"
--   ORVANE_TRACK    "stereo", "strict" (mono, strict I/O) or "flexible" (mono)
--   ORVANE_PLUGIN   the plug-in's LV2 URI or VST3 name
--   ORVANE_SET      "name=value;..." host controls to set (LV2 property URIs or VST3 names)
--   ORVANE_PRESET   a preset to load from the host's menu
--   ORVANE_BYPASS   "1" to deactivate the plug-in    ORVANE_EXPORT  file name to export to
--   ORVANE_LATENCY  "name=v1,v2,..." a control to step through, reading the latency
--   ORVANE_PRESET_NAMES "a;b;..." preset names to look for in the host's menu
--   ORVANE_REPORT   "a;b;..." host controls whose values to report at the end
--   ORVANE_AUTOMATE "name=sample:value,..." an automation lane for a host control, played
-- Every result is a line "key value" in the results file; the last line is "done"
-- and is written before the session is closed, so that whatever the host does while
-- it tears down cannot change what the test reads.

local env = function (k) return os.getenv (k) or "" end
local out = assert (io.open (env ("ORVANE_RESULTS"), "w"))
local function result (k, v) out:write (k, " ", tostring (v), "\n"); out:flush () end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)

local folder = env ("ORVANE_SESSION")
local s
if env ("ORVANE_ACTION") == "reload" then
  s = load_session (folder, "daw")
else
  s = create_session (folder, "daw", 48000)
end
assert (s, "no session")

local route, plugin
if env ("ORVANE_ACTION") == "reload" then
  route = s:route_by_name ("track")
  plugin = route:nth_plugin (1) -- after the test source
else
  local stereo = env ("ORVANE_TRACK") == "stereo"
  local tracks = s:new_audio_track (stereo and 2 or 1, 2, nil, 1, "track",
                                    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  route = tracks:front ():to_route ()
  route:set_strict_io (env ("ORVANE_TRACK") == "strict")
  local source = ARDOUR.LuaAPI.new_luaproc (s, "Orvane Test Source")
  assert (not source:isnil (), "no test source")
  route:add_processor_by_index (source, 0, nil, true)
  plugin = ARDOUR.LuaAPI.new_plugin (s, env ("ORVANE_PLUGIN"), ARDOUR.PluginType[env ("ORVANE_FORMAT")], "")
  result ("found", not plugin:isnil ())
  if plugin:isnil () then out:write ("done\n"); out:close (); return end
  route:add_processor_by_index (plugin, 1, nil, true)
end

local insert = plugin:to_plugininsert ()
local plug = insert:plugin (0)
result ("streams", insert:input_streams ():n_audio () .. "/" .. insert:output_streams ():n_audio ())

-- Host controls by name: VST3 parameters by their label, LV2 properties by their
-- control's name ("property-<URI>").
local function control (name)
  local automatable = plugin:to_automatable ()
  for param in automatable:all_automatable_params ():iter () do
    local ac = automatable:automation_control (param, false)
    if ac:name () == name or ac:name () == "property-" .. name then return ac end
  end
  -- A control the host must not automate (the LV2 oversampling choices) has no
  -- automation control: it is set and read through the plug-in by its input number.
  local which = 0
  for i = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_control (i) and plug:parameter_is_input (i) then
      local _, t = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
      if t[2].label == name then
        local input, port = which, i
        return { set_value = function (_, v) ARDOUR.LuaAPI.set_processor_param (plugin, input, v) end,
                 get_value = function (_) return plug:get_parameter (port) end }
      end
      which = which + 1
    end
  end
  return nil
end

for name, value in env ("ORVANE_SET"):gmatch ("([^=;]+)=([^;]+)") do
  local ac = control (name)
  result ("set " .. name, ac ~= nil)
  if ac then ac:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup) end
end

-- ORVANE_AUTOMATE: "name=sample:value,..." points of an automation lane, set to play.
local automated, points = env ("ORVANE_AUTOMATE"):match ("([^=]+)=(.+)")
if automated then
  local ac = control (automated)
  result ("automated " .. automated, ac ~= nil)
  if ac then
    local list = ac:alist ()
    for when, value in points:gmatch ("([^:,]+):([^,]+)") do
      list:add (Temporal.timepos_t (tonumber (when)), tonumber (value), false, true)
    end
    ac:set_automation_state (ARDOUR.AutoState.Play)
  end
end

-- ORVANE_PRESET_NAMES: "a;b;..." names to look up in the host's preset menu.
local presets = 0
for n in env ("ORVANE_PRESET_NAMES"):gmatch ("[^;]+") do
  local record = plug:preset_by_label (n)
  if record and record.valid then presets = presets + 1 end
end
result ("presets", presets)

-- Wall-clock milliseconds, for how long a call into the plug-in took.
local function now_ms ()
  local p = io.popen ("date +%s%3N")
  local t = tonumber (p:read ("*l"))
  p:close ()
  return t
end

if env ("ORVANE_PRESET") ~= "" then
  local record = plug:preset_by_label (env ("ORVANE_PRESET"))
  result ("preset found", record ~= nil and record.valid)
  if record and record.valid then
    local before = now_ms ()
    result ("preset loaded", plug:load_preset (record))
    result ("preset load ms", now_ms () - before)
  end
end

if env ("ORVANE_BYPASS") == "1" then plugin:deactivate () end

-- Let the engine run a few cycles so that settings reach the plug-in and its
-- answers reach the host.
ARDOUR.LuaAPI.usleep (200000)

local name, values = env ("ORVANE_LATENCY"):match ("([^=]+)=(.+)")
if name then
  local ac = control (name)
  for v in values:gmatch ("[^,]+") do
    ac:set_value (tonumber (v), PBD.GroupControlDisposition.NoGroup)
    ARDOUR.LuaAPI.usleep (200000)
    result ("latency " .. v, plugin:signal_latency ())
  end
end

for _, n in ipairs ({ "Output Trim", "Width", "HPF" }) do
  local ac = control (n)
  if ac then result ("value " .. n, ac:get_value ()) end
end

-- ORVANE_REPORT: "a;b;..." more host controls whose values to report.
for n in env ("ORVANE_REPORT"):gmatch ("[^;]+") do
  local ac = control (n)
  if ac then result ("value " .. n, ac:get_value ()) end
end

if env ("ORVANE_EXPORT") ~= "" then
  local export = s:simple_export ()
  export:set_name (env ("ORVANE_EXPORT"))
  export:set_folder (folder .. "/out")
  export:set_range (0, 48000 * 2)
  export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348") -- "WAV @ session-rate" from Ardour's own presets
  result ("exported", export:run_export ())
end

s:save_state ("")
out:write ("done\n")
out:close ()
close_session ()
