-- Step 3: one track of the reopened session exported alone (arg[3]: LV2 or VST3). One export per process: a
-- second export in the same process can crash inside the host.
dofile (arg[2] .. "/common.lua")
local which = arg[3]
start_engine ()
assert (load_session (session_dir, session_name), "could not open the session")
for _, name in ipairs ({ "LV2", "VST3" }) do
	track (name):mute_control ():set_value (name == which and 0 or 1, PBD.GroupControlDisposition.NoGroup)
end
local folder = work .. "/" .. which
os.execute ("rm -rf '" .. folder .. "'")
local e = Session:simple_export ()
e:set_folder (folder)
e:set_range (0, 3 * rate)
assert (e:set_preset ("0b7a4c1e-6f52-4d7e-9a31-5c2f0e8d9b17"), "no export preset")
assert (e:check_outputs (), "nothing to export")
assert (e:run_export (), "the export failed")
write_file (work .. "/exported-" .. which, "done\n")
