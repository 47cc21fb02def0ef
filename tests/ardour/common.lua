-- Shared by the steps of the Ardour session test: where things are, what is set, how to find it.
-- Each step runs in its own ardour7-lua process: arg[1] is the work folder.

work = arg[1]
session_dir = work .. "/session"
session_name = "orvalume"
rate = 48000
lv2_uri = "https://tavrosine.example/orvalume"

-- Normalised values set in both formats (index = parameter ID): Verb Decay 1.3 s, Verb Mode "A", Lofi off,
-- Master Mix 100 %.
settings = {
	[1] = ((1.3 - 0.5) / 24.5) ^ 0.40903395,
	[6] = 0.0,
	[9] = 0.0,
	[16] = 1.0,
}

function start_engine ()
	ARDOUR.config ():set_hide_dummy_backend (false)
	assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
end

function vst3_id ()
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == "Orvalume" and p.type == ARDOUR.PluginType.VST3 then
			return p.unique_id
		end
	end
	error ("the VST3 plug-in was not found")
end

function track (name)
	local r = Session:route_by_name (name)
	assert (not r:isnil (), "no track " .. name)
	return r
end

-- The product's plug-in on a track (the test burst sits before it).
function plugin_of (name)
	local r = track (name)
	for i = 0, 8 do
		local p = r:nth_plugin (i)
		if p:isnil () then break end
		local pi = p:to_insert ()
		if not pi:isnil () and pi:plugin (0):name ():find ("Orvalume") then
			return p
		end
	end
	error ("no plug-in on " .. name)
end

-- The LV2's parameters are properties: controls named after the parameter's IRI, "...:p<ID>".
function lv2_control (proc, id)
	local auto = proc:to_automatable ()
	for p in auto:all_automatable_params ():iter () do
		local ac = auto:automation_control (p, false)
		if not ac:isnil () and ac:name ():match (":p(%d+)$") == tostring (id) then
			return ac
		end
	end
	error ("no LV2 property for parameter " .. id)
end

function shown (track_name)
	local proc = plugin_of (track_name)
	local values = {}
	for id, _ in pairs (settings) do
		if track_name == "LV2" then
			values[id] = lv2_control (proc, id):get_value ()
		else
			values[id] = ARDOUR.LuaAPI.get_processor_param (proc, id, true)
		end
	end
	return values
end

function write_file (path, text)
	local f = assert (io.open (path, "w"))
	f:write (text)
	f:close ()
end

function describe (values)
	local ids = {}
	for id, _ in pairs (values) do table.insert (ids, id) end
	table.sort (ids)
	local parts = {}
	for _, id in ipairs (ids) do table.insert (parts, string.format ("%d=%.9g", id, values[id])) end
	return table.concat (parts, " ")
end

-- The values a host shows are the ones set (the VST3 hands them over as floats).
function assert_shown (track_name)
	for id, value in pairs (shown (track_name)) do
		assert (math.abs (value - settings[id]) < 1e-7,
		        string.format ("%s shows %.9g for parameter %d, not %.9g", track_name, value, id, settings[id]))
	end
end
