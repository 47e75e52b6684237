"""orvant's renames played in a real DOOM engine: Debian's dsda-doom, headless,
on GL-noded PWADs that glbsp and zdbsp build from Freedoom's levels.

The engine plays one short demo (the player waits, walks, turns and runs) in
the slot under test and exports its ghost: the player's position, height and
angle in every tic, and the slot it played. That track is what the engine
reports of the level it played; it is compared with the track of the same
demo in the IWAD's own levels, which tells every level from every other.
The engine uses GL nodes only at Boom's compatibility levels and above, so the
demo plays at complevel 21 (MBF21): there, a level whose GL marker was left on
its old name crashes the engine, as players saw."""
import os
import pathlib
import shutil
import struct
import subprocess
import unittest

from orvant_run import ERROR_LINE_END, FolderTest, lines, run, run_full

FREEDOOM2 = pathlib.Path("/usr/share/games/doom/freedoom2.wad")
ENGINE = shutil.which("dsda-doom", path=os.environ.get("PATH", "") + os.pathsep + "/usr/games")
try:
    import omg
except ImportError:
    omg = None

# (forward move, side move, turn, buttons) a tic, as a v1.9 demo holds them.
DEMO_TICS = [(0, 0, 0, 0)] * 10 + [(25, 0, 0, 0)] * 60 + [(0, 0, 4, 0)] * 20 + [(50, 0, 0, 0)] * 60
GHOST_FRAME = struct.Struct("<9i")  # x, y, z, angle, sprite, frame, map, episode, tic


def demo(slot):
    """A DOOM 2 v1.9 demo of DEMO_TICS on MAP<slot>: skill 4, no monsters (so
    that nothing but the level moves the player), one player."""
    header = bytes([109, 3, 1, slot, 0, 0, 0, 1, 0, 1, 0, 0, 0])
    return header + b"".join(struct.pack("<bbBB", *tic) for tic in DEMO_TICS) + b"\x80"


def track(ghost):
    """The ghost file's frames: (slot, x, y, z, angle) for every tic played."""
    version, players = struct.unpack_from("<ii", ghost)
    assert (version, players) == (2, 1), (version, players)
    frames = []
    for at in range(8, len(ghost), GHOST_FRAME.size):
        x, y, z, angle, _sprite, _frame, slot, _episode, _tic = GHOST_FRAME.unpack_from(ghost, at)
        frames.append((slot, x, y, z, angle))
    return frames


def positions(frames):
    return [frame[1:] for frame in frames]


def directory_names(data):
    count, offset = struct.unpack_from("<ii", data, 4)
    return [data[offset + 16 * i + 8:offset + 16 * i + 16].rstrip(b"\0") for i in range(count)]


NODE_BUILDERS = {
    "glbsp": lambda source, target: ["glbsp", str(source), "-o", str(target)],
    "zdbsp": lambda source, target: ["zdbsp", "-g", str(source), "-o", str(target)],
}


@unittest.skipIf(omg is None or ENGINE is None or not FREEDOOM2.exists()
                 or not all(shutil.which(b) for b in NODE_BUILDERS),
                 "needs Debian's dsda-doom, glbsp, zdbsp, freedoom and python3-omg")
class Engine(FolderTest):
    iwad_tracks = {}

    def play(self, slot, pwad=None):
        """The engine's track of the demo in MAP<slot>, with the PWAD loaded
        over Freedoom's IWAD when given."""
        (self.folder.path / "demo.lmp").write_bytes(demo(slot))
        ghost = self.folder.path / "track.gst"
        if ghost.exists():
            ghost.unlink()
        home = self.folder.path / "home"
        home.mkdir(exist_ok=True)
        env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home), XDG_DATA_HOME=str(home),
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        command = [ENGINE, "-iwad", str(FREEDOOM2), *(["-file", str(pwad)] if pwad else []),
                   "-complevel", "21", "-nodraw", "-nosound", "-fastdemo", "demo.lmp", "-export_ghost", "track"]
        done = subprocess.run(command, cwd=self.folder.path, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        report = done.stdout.decode(errors="replace")
        self.assertNotIn("crashed", report)
        frames = track(ghost.read_bytes()) if ghost.exists() else []
        # Every tic but the first is exported, each in the slot asked for.
        self.assertEqual(len(frames), len(DEMO_TICS) - 1, report)
        self.assertEqual({frame[0] for frame in frames}, {slot}, report)
        return positions(frames)

    def iwad_track(self, slot):
        if slot not in Engine.iwad_tracks:
            Engine.iwad_tracks[slot] = self.play(slot)
        return Engine.iwad_tracks[slot]

    def gl_noded_pwad(self, builder, slots):
        """Freedoom 2's levels of these slots in a PWAD, GL-noded by builder."""
        source = omg.WAD(str(FREEDOOM2))
        levels = omg.WAD()
        for slot in slots:
            levels.maps[f"MAP{slot:02}"] = source.maps[f"MAP{slot:02}"]
        plain = self.folder.path / "plain.wad"
        levels.to_file(str(plain))
        noded = self.folder.path / f"{builder}.wad"
        subprocess.run(NODE_BUILDERS[builder](plain, noded), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
        names = directory_names(noded.read_bytes())
        for slot in slots:
            self.assertIn(f"GL_MAP{slot:02}".encode(), names)
        return noded

    def rename(self, pwad, old, new):
        out, status = run([pwad.name, old, new], cwd=pwad.parent)
        self.assertTrue(out.endswith(lines(b"Changed to " + new.upper().encode())), out)
        self.assertEqual(status, 0)

    def assert_gl_markers_follow(self, pwad, slots):
        """Each level marker is followed, before the next, by its own GL marker."""
        names = directory_names(pwad.read_bytes())
        markers = [i for i, name in enumerate(names) if name.startswith(b"MAP")]
        found = [names[i] for i in markers]
        self.assertEqual(sorted(found), [f"MAP{slot:02}".encode() for slot in sorted(slots)])
        for start, end in zip(markers, markers[1:] + [len(names)]):
            self.assertIn(b"GL_" + names[start], names[start + 1:end])

    def test_the_iwads_levels_are_told_apart(self):
        tracks = [self.iwad_track(slot) for slot in (1, 2, 3, 7)]
        for i, one in enumerate(tracks):
            for other in tracks[i + 1:]:
                self.assertNotEqual(one, other)

    def test_swapped_pair_plays(self):
        for builder in NODE_BUILDERS:
            with self.subTest(builder=builder):
                pwad = self.gl_noded_pwad(builder, (1, 2))
                self.assertEqual(self.play(1, pwad), self.iwad_track(1), "the PWAD's levels as built")
                for old, new in (("map01", "map03"), ("map02", "map01"), ("map03", "map02")):
                    self.rename(pwad, old, new)
                self.assert_gl_markers_follow(pwad, (1, 2))
                # Freedoom's MAP02 now plays in slot 1 and its MAP01 in slot 2;
                # neither is the IWAD's own level of that slot.
                in_slot1 = self.play(1, pwad)
                in_slot2 = self.play(2, pwad)
                self.assertEqual(in_slot1, self.iwad_track(2))
                self.assertEqual(in_slot2, self.iwad_track(1))
                self.assertNotEqual(in_slot1, self.iwad_track(1))
                self.assertNotEqual(in_slot2, self.iwad_track(2))

    def test_two_renames_through_a_taken_slot_swap_the_levels(self):
        # From a script, a rename onto a slot another level holds goes on and
        # says so; the next rename of that name takes the marker nearest the
        # end, so the two renames swap the levels instead of undoing.
        pwad = self.gl_noded_pwad("glbsp", (1, 2))
        out, err, status = run_full([pwad.name, "map01", "map02"], cwd=pwad.parent)
        self.assertTrue(out.endswith(lines(b"Changed to MAP02")), out)
        self.assertEqual(err, b'orvant: "glbsp.wad" now holds two MAP02 levels; games play the one nearest the end '
                              b"of the file" + ERROR_LINE_END)
        self.assertEqual(status, 0)
        self.assertEqual(self.play(2, pwad), self.iwad_track(2), "the one nearest the end plays; the other is lost")
        self.rename(pwad, "map02", "map01")
        self.assert_gl_markers_follow(pwad, (1, 2))
        self.assertEqual(self.play(1, pwad), self.iwad_track(2))
        self.assertEqual(self.play(2, pwad), self.iwad_track(1))

    def test_pair_swapped_in_one_run_plays_swapped(self):
        for builder in NODE_BUILDERS:
            with self.subTest(builder=builder):
                pwad = self.gl_noded_pwad(builder, (1, 2))
                out, status = run(["--swap", pwad.name, "map01", "map02"], cwd=pwad.parent)
                self.assertEqual((out.split(b"\r\n")[-3:], status),
                                 ([b"Original levels MAP01 MAP02", b"Swapped to MAP02 MAP01", b""], 0))
                self.assert_gl_markers_follow(pwad, (1, 2))
                # Each slot plays the other level's track, and not its own.
                in_slot1 = self.play(1, pwad)
                in_slot2 = self.play(2, pwad)
                self.assertEqual(in_slot1, self.iwad_track(2))
                self.assertEqual(in_slot2, self.iwad_track(1))
                self.assertNotEqual(in_slot1, self.iwad_track(1))
                self.assertNotEqual(in_slot2, self.iwad_track(2))

    def test_renamed_level_loads_in_its_new_slot(self):
        pwad = self.gl_noded_pwad("glbsp", (1, 2, 3))
        before = pwad.read_bytes()
        self.rename(pwad, "map03", "map07")
        after = pwad.read_bytes()
        names = directory_names(before)
        _, offset = struct.unpack_from("<ii", before, 4)
        marker = offset + 16 * names.index(b"MAP03") + 8
        gl = offset + 16 * names.index(b"GL_MAP03") + 8
        self.assertEqual(after, before[:marker] + b"MAP07" + before[marker + 5:gl] + b"GL_MAP07" + before[gl + 8:],
                         "the two names and no other byte")
        self.assert_gl_markers_follow(pwad, (1, 2, 7))
        in_slot7 = self.play(7, pwad)
        self.assertEqual(in_slot7, self.iwad_track(3))
        self.assertNotEqual(in_slot7, self.iwad_track(7), "the IWAD's own MAP07")

    def test_renamed_level_plays_with_its_gwa(self):
        # glbsp's default output: the GL nodes in plain.gwa beside plain.wad,
        # which the engine loads by itself; the rename renames the level's GL
        # marker there too.
        source = omg.WAD(str(FREEDOOM2))
        levels = omg.WAD()
        for slot in (1, 2):
            levels.maps[f"MAP{slot:02}"] = source.maps[f"MAP{slot:02}"]
        pwad = self.folder.path / "plain.wad"
        levels.to_file(str(pwad))
        gwa = self.folder.path / "plain.gwa"
        subprocess.run(["glbsp", str(pwad), "-o", str(gwa)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120, check=True)
        self.assertEqual([name for name in directory_names(gwa.read_bytes()) if name.startswith(b"GL_MAP")],
                         [b"GL_MAP01", b"GL_MAP02"])
        out, err, status = run_full([pwad.name, "map01", "map05"], cwd=pwad.parent)
        self.assertEqual((out.split(b"\r\n")[-2:], err, status),
                         ([b"Changed to MAP05", b""], b'orvant: "plain.gwa" renamed too' + ERROR_LINE_END, 0))
        self.assertEqual([name for name in directory_names(gwa.read_bytes()) if name.startswith(b"GL_MAP")],
                         [b"GL_MAP05", b"GL_MAP02"])
        in_slot5 = self.play(5, pwad)
        self.assertEqual(in_slot5, self.iwad_track(1))
        self.assertNotEqual(in_slot5, self.iwad_track(5), "the IWAD's own MAP05")
        self.assertEqual(self.play(2, pwad), self.iwad_track(2))


if __name__ == "__main__":
    unittest.main()
