-- Step 1: a new session with two stereo tracks, each fed the test burst: the LV2 on one, the VST3 on the other,
-- a few parameters set in both, saved.
dofile (arg[2] .. "/common.lua")
start_engine ()
assert (create_session (session_dir, session_name, rate), "could not create the session")

local vst3 = vst3_id ()
for _, name in ipairs ({ "LV2", "VST3" }) do
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local t = tracks:front ()
	local burst = ARDOUR.LuaAPI.new_luaproc (Session, "Session Test Burst")
	assert (not burst:isnil (), "no test burst")
	t:add_processor_by_index (burst, 0, nil, true)
	local proc = name == "LV2" and ARDOUR.LuaAPI.new_plugin (Session, lv2_uri, ARDOUR.PluginType.LV2, "")
	                           or ARDOUR.LuaAPI.new_plugin (Session, vst3, ARDOUR.PluginType.VST3, "")
	assert (not proc:isnil (), "could not load the " .. name)
	t:add_processor_by_index (proc, 1, nil, true)
	for id, value in pairs (settings) do
		if name == "LV2" then
			lv2_control (proc, id):set_value (value, PBD.GroupControlDisposition.NoGroup)
		else
			assert (ARDOUR.LuaAPI.set_processor_param (proc, id, value))
		end
	end
end

assert_shown ("LV2")
assert_shown ("VST3")
-- How the host classes and wires the LV2: a reverb, its inputs 3 and 4 the sidechain, no unnamed preset.
local category
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.unique_id == lv2_uri then
		category = p.category
		assert (p:get_presets (false):empty (), "the LV2 lists a preset")
	end
end
assert (category == "Reverb Plugin", "the LV2 is classed as " .. tostring (category))
local lv2 = plugin_of ("LV2"):to_insert ():plugin (0)
for i = 0, 3 do
	local port = lv2:describe_io_port (ARDOUR.DataType ("audio"), true, i)
	assert (port.is_sidechain == (i >= 2), "audio input " .. (i + 1) .. " is wrongly marked")
end

-- The LV2's values travel to it as messages that its next processing cycles deliver: let those run before the
-- session saves the plug-in's state.
assert (ARDOUR.LuaAPI.wait_for_process_callback (16, 5000), "the engine does not run")
Session:save_state ("", false, false, false, false, false)
write_file (work .. "/created", "LV2 " .. describe (shown ("LV2")) .. "\nVST3 " .. describe (shown ("VST3")) .. "\n")
