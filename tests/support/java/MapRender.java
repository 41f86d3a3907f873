// Draws the tiles of a Mapsforge map over an area at one zoom level with the
// Mapsforge renderer and its default theme, labels included, one PNG file
// per tile ("<zoom>_<x>_<y>.png"), so that two maps can be compared picture
// by picture. With "labels" it also prints every label drawn on each tile
// ("LABEL <zoom> <x> <y> <px> <py> <text>", the text's origin in the tile);
// with "nolabels" it draws no labels (the outlines alone); with "time" it
// prints the milliseconds the renderer took for the tiles, PNG files left
// out ("TIME <ms>"). A theme file in
// place of the default theme: THEME=FILE, its style menu set as apps set it
// (the default layer's categories and those of its enabled overlays).
//
// Usage: java -Djava.awt.headless=true MapRender MAP_FILE MIN_LAT MIN_LON MAX_LAT MAX_LON ZOOM OUT_DIR [labels|nolabels] [time] [THEME=FILE]

import java.io.File;
import java.io.FileOutputStream;
import java.io.OutputStream;
import java.util.HashSet;
import java.util.Set;

import org.mapsforge.core.graphics.TileBitmap;
import org.mapsforge.core.model.Tile;
import org.mapsforge.core.util.MercatorProjection;
import org.mapsforge.map.awt.graphics.TextRecordingFactory;
import org.mapsforge.map.layer.cache.InMemoryTileCache;
import org.mapsforge.map.layer.labels.TileBasedLabelStore;
import org.mapsforge.map.layer.renderer.DatabaseRenderer;
import org.mapsforge.map.layer.renderer.RendererJob;
import org.mapsforge.map.model.DisplayModel;
import org.mapsforge.map.reader.MapFile;
import org.mapsforge.map.rendertheme.ExternalRenderTheme;
import org.mapsforge.map.rendertheme.InternalRenderTheme;
import org.mapsforge.map.rendertheme.XmlRenderTheme;
import org.mapsforge.map.rendertheme.XmlRenderThemeMenuCallback;
import org.mapsforge.map.rendertheme.XmlRenderThemeStyleLayer;
import org.mapsforge.map.rendertheme.XmlRenderThemeStyleMenu;
import org.mapsforge.map.rendertheme.rule.RenderThemeFuture;

public class MapRender {
    // The style menu's default layer with its enabled overlays.
    static class DefaultMenu implements XmlRenderThemeMenuCallback {
        @Override
        public Set<String> getCategories(XmlRenderThemeStyleMenu menu) {
            XmlRenderThemeStyleLayer layer = menu.getLayer(menu.getDefaultValue());
            Set<String> categories = new HashSet<>(layer.getCategories());
            for (XmlRenderThemeStyleLayer overlay : layer.getOverlays()) {
                if (overlay.isEnabled()) {
                    categories.addAll(overlay.getCategories());
                }
            }
            return categories;
        }
    }

    public static void main(String[] args) throws Exception {
        MapFile map = new MapFile(new File(args[0]));
        double minLat = Double.parseDouble(args[1]), minLon = Double.parseDouble(args[2]);
        double maxLat = Double.parseDouble(args[3]), maxLon = Double.parseDouble(args[4]);
        byte zoom = Byte.parseByte(args[5]);
        File out = new File(args[6]);
        boolean printLabels = false, drawLabels = true, printTime = false;
        XmlRenderTheme xmlTheme = InternalRenderTheme.DEFAULT;
        for (int i = 7; i < args.length; ++i) {
            if (args[i].equals("labels")) {
                printLabels = true;
            } else if (args[i].equals("nolabels")) {
                drawLabels = false;
            } else if (args[i].equals("time")) {
                printTime = true;
            } else if (args[i].startsWith("THEME=")) {
                xmlTheme = new ExternalRenderTheme(new File(args[i].substring(6)), new DefaultMenu());
            }
        }
        TextRecordingFactory graphics = new TextRecordingFactory();
        DisplayModel model = new DisplayModel();
        RenderThemeFuture theme = new RenderThemeFuture(graphics, xmlTheme, model);
        theme.run();
        DatabaseRenderer renderer = new DatabaseRenderer(map, graphics, new InMemoryTileCache(64),
                new TileBasedLabelStore(1000), drawLabels, true, null);
        int x0 = MercatorProjection.longitudeToTileX(minLon, zoom);
        int x1 = MercatorProjection.longitudeToTileX(maxLon, zoom);
        int y0 = MercatorProjection.latitudeToTileY(maxLat, zoom);
        int y1 = MercatorProjection.latitudeToTileY(minLat, zoom);
        long rendering = 0; // executeJob alone, without the PNG files
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                Tile tile = new Tile(x, y, zoom, model.getTileSize());
                long t0 = System.nanoTime();
                TileBitmap bitmap = renderer.executeJob(
                        new RendererJob(tile, map, theme, model, 1.0f, false, false));
                rendering += System.nanoTime() - t0;
                try (OutputStream s = new FileOutputStream(new File(out, zoom + "_" + x + "_" + y + ".png"))) {
                    bitmap.compress(s);
                }
                for (String text : graphics.take()) {
                    if (printLabels) {
                        System.out.println("LABEL " + zoom + " " + x + " " + y + " " + text);
                    }
                }
            }
        }
        if (printTime) {
            System.out.println("TIME " + rendering / 1000000);
        }
        map.close();
    }
}
